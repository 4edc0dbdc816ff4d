/*
 * Builds the paths of the history's log and copies' folder from the records folder. Copy folders
 * are recognised by name alone: eight digits, a dash, six digits, then up to two more
 * dash-separated numbers, of which the first is the entry number.
 */
#include "export/HistoryPaths.h"

#include <QDir>
#include <QRegularExpression>

#include "export/HistoryRecord.h"
#include "platform/LinkSafeFiles.h"

namespace wertal::exporting {

QString historyLogPath(const QString& recordsDir) { return QDir(recordsDir).filePath(kLogName); }

QString historyCopiesPath(const QString& recordsDir) { return QDir(recordsDir).filePath(kCopiesName); }

bool isCopyFolderName(const QString& name) {
    static const QRegularExpression stamp(QStringLiteral("^\\d{8}-\\d{6}(-\\d+){0,2}$"));
    return stamp.match(name).hasMatch();
}

// Section 2 is the third dash-separated part, so "yyyyMMdd-HHmmss-12-3" gives 12. A name without
// that part gives an empty section, which reads as 0.
int copyFolderNumber(const QString& name) {
    if (!isCopyFolderName(name)) return 0;
    return name.section(QLatin1Char('-'), 2, 2).toInt();
}

QStringList copyFolders(const QString& copiesPath) {
    QStringList out;
    if (platform::nameKind(copiesPath) != platform::NameKind::Directory) return out;
    const QDir copies(copiesPath);
    // Each entry is checked again by kind, so a link named like a copy folder is left out. The
    // list is in name order.
    for (const QString& name : copies.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (isCopyFolderName(name) && platform::nameKind(copies.filePath(name)) == platform::NameKind::Directory)
            out << name;
    return out;
}

}  // namespace wertal::exporting
