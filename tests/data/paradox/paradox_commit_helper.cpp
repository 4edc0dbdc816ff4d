// Changes one record of a table and commits, as whoever runs it: the file tests run it as a
// second user. Prints the engine's message and exits 1 when the commit is refused.
#include "data/paradox/paradox.h"

#include <cstdio>

using namespace wertal::paradox;

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    try {
        Database db(QString::fromLocal8Bit(argv[1]));
        auto tx = db.begin();
        const QString table = QString::fromLocal8Bit(argv[2]);
        QVector<QVariant> v = tx->values(table, 0);
        v[v.size() - 1] = QStringLiteral("zmienione");
        tx->update(table, 0, v);
        tx->commit();
        return 0;
    } catch (const Error& e) {
        std::fputs(e.message().toUtf8().constData(), stdout);
        return 1;
    }
}
