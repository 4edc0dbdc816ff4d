#include "export/ExportRecords.h"
#include "data/TableNames.h"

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

#include "data/FileCopy.h"
#include "session/CheckData.h"
#include "export/ExportHistory.h"
#include "data/FieldNames.h"

namespace wertal::exporting {

namespace {

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

// Creates a folder and its parents; says why when it cannot.
void makePath(const QString& path) {
    std::error_code ec;
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), ec);
    if (ec)
        fail(QStringLiteral("Nie można utworzyć katalogu kopii %1: %2")
                 .arg(QDir::toNativeSeparators(path), data::fileErrorReason(ec.value())));
}

}  // namespace

QString exportRecordsDir(const CheckData& dm) {
    QDir data(dm.reportingDataDir);
    if (!data.cdUp()) fail(QStringLiteral("Brak katalogu danych programu sprawozdawczego"));
    return data.absolutePath();
}

QString backupBeforeExport(CheckData& dm, const QVector<ReportSummary>& reports, const QVector<ExportedRow>* rows) {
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

    // Files whole where the database keeps a table in files of its own, else the rows of the
    // touched reports.
    QSet<int> ids;
    for (const ReportSummary& r : reports) ids.insert(r.idSpraw);
    QVector<QVariant> keys;
    for (int id : ids) keys << id;
    dm.DB->copyTables(target.path(), tables, field::IDSPRAW, keys);
    if (rows) recordExportBefore(dm, target.path(), reports, *rows);
    return target.path();
}

void appendExportLog(CheckData& dm, const QString& reportingUser, const QVector<ReportSummary>& reports,
                     const QString& backupDir) {
    const QString entry = backupDir.isEmpty() ? QString() : recordAfter(*dm.DB, backupDir);
    QString systemUser = qEnvironmentVariable("USERNAME");
    if (systemUser.isEmpty()) systemUser = qEnvironmentVariable("USER");
    const QString when = QDateTime::currentDateTime().toString(Qt::ISODate);
    const QString context = QStringLiteral("%1;%2;%3")
                                .arg(dm.context.integer(field::ID_JST))
                                .arg(dm.context.text(field::ROK), dm.context.text(field::OKRES));
    QFile f(QDir(exportRecordsDir(dm)).filePath(QStringLiteral("WERTAL_EKSPORT.LOG")));
    errno = 0;
    // Unbuffered: a write that fails (a full disk) fails here, with its reason, not at close.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        const int err = errno;
        fail(QStringLiteral("nie można otworzyć %1: %2")
                 .arg(QDir::toNativeSeparators(f.fileName()), data::fileErrorReason(err)));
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
        fail(QStringLiteral("nie można dopisać do %1: %2")
                 .arg(QDir::toNativeSeparators(f.fileName()), data::fileErrorReason(err)));
    }
    f.close();
    if (!backupDir.isEmpty()) pruneCopies(exportRecordsDir(dm), dm.settings().keepExportCopies());
}

}  // namespace wertal::exporting
