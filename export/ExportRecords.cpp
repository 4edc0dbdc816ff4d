#include "export/ExportRecords.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "data/ParadoxConnection.h"
#include "data/dmWertalMain.h"
#include "export/ExportHistory.h"

namespace wertal::exporting {

namespace {

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

// Why a file operation failed, in words the user can act on.
QString reason(int err) {
    switch (err) {
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return QStringLiteral("brak miejsca na dysku; zwolnij miejsce i spróbuj ponownie");
        case EACCES:
        case EPERM:
            return QStringLiteral("brak uprawnień do zapisu; poproś administratora o prawa do tego katalogu");
        case EROFS:
            return QStringLiteral("dysk jest tylko do odczytu");
        case ENOTDIR:
        case EEXIST:
            return QStringLiteral("w tym miejscu jest plik, a nie katalog");
        case 0:
            return QStringLiteral("nieznana przyczyna");
        default:
            return QString::fromLocal8Bit(std::strerror(err));
    }
}

// Creates a folder and its parents; says why when it cannot.
void makePath(const QString& path) {
    std::error_code ec;
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), ec);
    if (ec)
        fail(QStringLiteral("Nie można utworzyć katalogu kopii %1: %2")
                 .arg(QDir::toNativeSeparators(path), reason(ec.value())));
}

// Copies one file; a failure (a full disk, no rights) names the file and the reason, and
// leaves no partial copy behind.
void copyFile(const QString& from, const QString& to) {
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly)) {
        const int err = errno;
        fail(QStringLiteral("Nie można odczytać %1 do kopii: %2").arg(QDir::toNativeSeparators(from), reason(err)));
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        const int err = errno;
        fail(QStringLiteral("Nie można utworzyć kopii %1: %2").arg(QDir::toNativeSeparators(to), reason(err)));
    }
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            const int err = errno;
            out.remove();
            fail(QStringLiteral("Nie można odczytać %1 do kopii: %2").arg(QDir::toNativeSeparators(from), reason(err)));
        }
        if (n == 0) break;
        errno = 0;
        if (out.write(buffer.constData(), n) != n) {
            const int err = errno;
            out.remove();
            fail(QStringLiteral("Nie można zapisać kopii %1: %2").arg(QDir::toNativeSeparators(to), reason(err)));
        }
    }
}

// Appends one CSV cell: exact amounts and dates in their stored form, text quoted when needed.
void appendCell(QString& out, const QVariant& v) {
    if (v.isNull()) return;
    if (v.userType() == qMetaTypeId<Decimal>()) {
        out += v.value<Decimal>().toString();
        return;
    }
    if (v.typeId() == QMetaType::QDate) {
        out += v.toDate().toString(Qt::ISODate);
        return;
    }
    const QString s = v.toString();
    if (s.contains(QLatin1Char(';')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n'))) {
        out += QLatin1Char('"');
        out += QString(s).replace(QLatin1Char('"'), QStringLiteral("\"\""));
        out += QLatin1Char('"');
    } else {
        out += s;
    }
}

// The tables a run touches for these reports: rows, headers and lists.
QStringList touchedTables(const QVector<ReportSummary>& reports) {
    QStringList tables;
    for (const ReportSummary& r : reports) {
        if (!tables.contains(r.table)) tables << r.table;
        const QStringList versions = r.idJb ? QStringList{QStringLiteral("JBSPRAWOZD"), QStringLiteral("JBSPRAWAKT")}
                                            : QStringList{QStringLiteral("SPRAWOZD"), QStringLiteral("SPRAWAKT")};
        if (r.versionReset)
            for (const QString& t : versions)
                if (!tables.contains(t)) tables << t;
    }
    return tables;
}

}  // namespace

QString exportRecordsDir(const TdtmWertalMain& dm) {
    QDir data(dm.DBtPath);
    if (!data.cdUp()) fail(QStringLiteral("Brak katalogu danych programu sprawozdawczego"));
    return data.absolutePath();
}

QString backupBeforeExport(TdtmWertalMain& dm, const QVector<ReportSummary>& reports,
                           const QVector<ExportedRow>* rows) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QDir root(exportRecordsDir(dm));
    // The entry's number in the name: a folder freed by pruning is never given to a later entry,
    // whose log line would then point at a copy of another.
    const QString base = QStringLiteral("WERTAL_KOPIE/%1-%2").arg(stamp).arg(nextEntryNumber(root.path()));
    QString name = base;
    for (int n = 2; root.exists(name); ++n) name = QStringLiteral("%1-%2").arg(base).arg(n);
    makePath(root.filePath(name));
    const QDir target(root.filePath(name));
    const QStringList tables = touchedTables(reports);

    if (auto* paradox = dynamic_cast<data::ParadoxConnection*>(dm.DB)) {
        // Every file of each table: data, primary and secondary indexes, memo.
        const QDir data(paradox->directory());
        for (const QString& file : data.entryList(QDir::Files)) {
            const QString base = QFileInfo(file).completeBaseName();
            if (!tables.contains(base, Qt::CaseInsensitive)) continue;
            copyFile(data.filePath(file), target.filePath(file));
        }
        if (rows) recordExportBefore(dm, target.path(), reports, *rows);
        return target.path();
    }
    // A database server: the rows of the touched reports as text, one file per table.
    for (const QString& table : tables) {
        QSet<int> ids;
        for (const ReportSummary& r : reports) ids.insert(r.idSpraw);
        QStringList marks;
        QVector<QVariant> params;
        for (int id : ids) {
            marks << QStringLiteral("?");
            params << id;
        }
        const data::ResultSet rs = dm.DB->query(QStringLiteral("SELECT * FROM %1 WHERE IDSPRAW IN (%2)")
                                                    .arg(dm.DB->tableReference(table), marks.join(QLatin1Char(','))),
                                                params);
        // The whole file is built in one string: a header line, then a line per row.
        QString text;
        text.reserve(qsizetype(rs.rows.size() + 1) * 16 * qMax<qsizetype>(1, rs.columns.size()));
        for (int c = 0; c < rs.columns.size(); ++c) {
            if (c) text += QLatin1Char(';');
            text += rs.columns[c].name;
        }
        text += QLatin1String("\r\n");
        for (const auto& row : rs.rows) {
            for (int c = 0; c < row.size(); ++c) {
                if (c) text += QLatin1Char(';');
                appendCell(text, row[c]);
            }
            text += QLatin1String("\r\n");
        }
        QSaveFile f(target.filePath(table + QStringLiteral(".csv")));
        errno = 0;
        if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit()) {
            const int err = errno;
            fail(QStringLiteral("Nie można zapisać kopii tabeli %1: %2").arg(table, reason(err)));
        }
    }
    if (rows) recordExportBefore(dm, target.path(), reports, *rows);
    return target.path();
}

void appendExportLog(TdtmWertalMain& dm, const QString& reportingUser, const QVector<ReportSummary>& reports,
                     const QString& backupDir) {
    const QString entry = backupDir.isEmpty() ? QString() : recordAfter(*dm.DB, backupDir);
    QString systemUser = qEnvironmentVariable("USERNAME");
    if (systemUser.isEmpty()) systemUser = qEnvironmentVariable("USER");
    const QString when = QDateTime::currentDateTime().toString(Qt::ISODate);
    const QString context = QStringLiteral("%1;%2;%3")
                                .arg(dm.memMain.integer(QStringLiteral("ID_JST")))
                                .arg(dm.memMain.text(QStringLiteral("ROK")), dm.memMain.text(QStringLiteral("OKRES")));
    QFile f(QDir(exportRecordsDir(dm)).filePath(QStringLiteral("WERTAL_EKSPORT.LOG")));
    errno = 0;
    // Unbuffered: a write that fails (a full disk) fails here, with its reason, not at close.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        const int err = errno;
        fail(QStringLiteral("nie można otworzyć %1: %2").arg(QDir::toNativeSeparators(f.fileName()), reason(err)));
    }
    QString text;
    for (const ReportSummary& r : reports)
        text += QStringList{when,
                            systemUser,
                            reportingUser,
                            context,
                            r.table,
                            QString::number(r.idSpraw),
                            QString::number(r.idJb),
                            QString::number(r.inserted),
                            QString::number(r.setToPlan),
                            QString::number(r.setToZero),
                            r.versionReset ? QStringLiteral("1") : QStringLiteral("0")}
                    .join(QLatin1Char(';')) +
                entry + QStringLiteral("\r\n");
    const QByteArray bytes = text.toUtf8();
    errno = 0;
    if (f.write(bytes) != bytes.size()) {
        const int err = errno;
        fail(QStringLiteral("nie można dopisać do %1: %2").arg(QDir::toNativeSeparators(f.fileName()), reason(err)));
    }
    f.close();
    if (!backupDir.isEmpty()) pruneCopies(exportRecordsDir(dm), dm.settings().keepExportCopies());
}

}  // namespace wertal::exporting
