#pragma once
#include <QString>
#include <QVariant>
#include <QVector>

namespace wertal::demo {

enum class ReportingKind { Paradox, Firebird };

struct Options {
    QString dir;  // the installation is written below it
    ReportingKind reporting = ReportingKind::Paradox;
    QString sessionPassword = QStringLiteral("tesk");  // Paradox tables are protected with it
    QString adminUser = QStringLiteral("SYSDBA");
    QString adminPassword = QStringLiteral("plumbrose");
    bool large = false;    // a city-size JST for measurements
    bool capital = false;  // with large: a capital city, five times the city
    quint32 seed = 20101;
};

// Column of a reporting table: 'C' text(size), 'I' integer, 'D' date, 'N' amount, 'M' memo.
struct Column {
    QString name;
    char type;
    int size = 0;
};

struct TableDef {
    QString name;          // as the SQL of the program names it
    QString paradoxFile;   // file name in a Paradox directory ("Params.DB", "USER.DB")
    QString firebirdName;  // table name in an InterBase-style database ("PARAMS", "USER_")
    QVector<Column> columns;
    int keyCount = 0;               // the first keyCount columns form the primary key
    QVector<int> secondaryIndexes;  // single-column secondary indexes (column numbers)
};

// The reporting program's tables as the demo (and the tests) create them.
const QVector<TableDef>& reportingTables();

// Where the reporting rows go: an InterBase-style database or a Paradox directory.
class ReportingSink {
public:
    virtual ~ReportingSink() = default;
    virtual void create(const TableDef& table) = 0;
    virtual void insert(const TableDef& table, const QVector<QVariant>& row) = 0;
    virtual void finish() = 0;
};

// Writes a complete installation: DIR/windows/WIN.INI with the MIRTANO keys, the reporting
// program's configuration file, Orvel.ini, an embedded Firebird plan database and the
// reporting database. Throws std::exception with a Polish message on failure.
void writeDemoInstallation(const Options& options);

// The Windows directory of an installation written by writeDemoInstallation.
QString windowsDirOf(const QString& dir);

}  // namespace wertal::demo
