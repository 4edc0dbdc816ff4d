// The reporting database as a directory of Paradox tables, as the reporting programs keep it:
// keyed tables, code page 1250, protected with the session password.
#include <QDir>
#include <memory>

#include "data/Decimal.h"
#include "data/paradox/paradox.h"
#include "demo/DemoInstallation.h"

namespace wertal::demo {
namespace {

// Creates each table file directly. Rows go through a single transaction that opens at the first
// insert and is committed by finish.
class ParadoxSink : public ReportingSink {
public:
    ParadoxSink(QString dir, QString password) : m_dir(std::move(dir)), m_password(std::move(password)) {}

    void create(const TableDef& t) override {
        paradox::TableSpec layout;
        for (const Column& c : t.columns) {
            paradox::Field f;
            f.name = c.name;
            // 'C' keeps its size. Integers, dates and amounts use fixed sizes of 4, 4 and 8, and
            // any other letter becomes a memo.
            switch (c.type) {
                case 'C':
                    f.type = paradox::FieldType::Alpha;
                    f.size = c.size;
                    break;
                case 'I':
                    f.type = paradox::FieldType::Long;
                    f.size = 4;
                    break;
                case 'D':
                    f.type = paradox::FieldType::Date;
                    f.size = 4;
                    break;
                case 'N':
                    f.type = paradox::FieldType::Money;
                    f.size = 8;
                    break;
                default:
                    f.type = paradox::FieldType::Memo;
                    f.size = 60;
                    break;  // a 50-character leader
            }
            layout.fields << f;
        }
        // The first keyCount fields form the primary key, so a TableDef must list its key columns
        // first.
        layout.keyFieldCount = t.keyCount;
        layout.codePage = 1250;
        layout.blockSizeKb = 4;
        layout.password = m_password;
        layout.secondaryIndexFields = t.secondaryIndexes;
        paradox::createTable(QDir(m_dir).filePath(t.paradoxFile), layout);
    }

    void insert(const TableDef& t, const QVector<QVariant>& row) override {
        // Opened lazily, so every create call comes before the database is opened. An insert after
        // finish opens a new transaction.
        if (!m_tx) m_tx = paradox::Database(m_dir, options()).begin();
        QVector<QVariant> values = row;
        // The engine takes amounts as numbers; exact amounts of four decimals fit a double's 15 digits.
        for (QVariant& v : values)
            if (v.userType() == qMetaTypeId<Decimal>()) v = v.value<Decimal>().toDouble();
        // The engine names tables by the file's base name, e.g. "Params.DB" gives "Params".
        m_tx->insert(QFileInfo(t.paradoxFile).completeBaseName(), values);
    }

    void finish() override {
        // Does nothing when no row was inserted. The reset lets a later insert start a fresh
        // transaction.
        if (m_tx) m_tx->commit();
        m_tx.reset();
    }

private:
    paradox::OpenOptions options() const {
        paradox::OpenOptions o;
        o.password = m_password;
        return o;
    }
    QString m_dir;
    QString m_password;
    std::unique_ptr<paradox::Transaction> m_tx;
};

}  // namespace

std::unique_ptr<ReportingSink> makeParadoxSink(const QString& dataDir, const Options& options) {
    return std::make_unique<ParadoxSink>(dataDir, options.sessionPassword);
}

}  // namespace wertal::demo
