#include "export/HistoryPruning.h"

#include <QDir>
#include <QVector>
#include <algorithm>

#include "export/HistoryLog.h"
#include "export/HistoryPaths.h"
#include "export/HistoryStore.h"
#include "platform/FileLock.h"

namespace wertal::exporting {

int nextEntryNumber(const QString& recordsDir) {
    int highest = 0;
    for (const HistoryEntry& e : readHistory(recordsDir)) highest = std::max(highest, e.number);
    const QString copiesPath = historyCopiesPath(recordsDir);
    const QDir copies(copiesPath);
    for (const QString& name : copyFolders(copiesPath))
        highest = std::max(highest, ChangeStore::storedNumber(copies.filePath(name)));
    return highest + 1;
}

void pruneCopies(const QString& recordsDir, int keep) {
    if (keep <= 0) return;
    const QString copiesPath = historyCopiesPath(recordsDir);
    const QDir copies(copiesPath);
    // Newest first: by entry number where the copy has one, else by the folder's date and time
    // (copies made before entries were numbered are older than every numbered one).
    struct Copy {
        int number;
        QString name;
    };
    QVector<Copy> all;
    for (const QString& name : copyFolders(copiesPath))
        all << Copy{ChangeStore::storedNumber(copies.filePath(name)), name};
    std::sort(all.begin(), all.end(), [](const Copy& a, const Copy& b) {
        return a.number != b.number ? a.number > b.number : a.name > b.name;
    });
    for (int i = keep; i < all.size(); ++i) {
        platform::DirectoryLock inMaking;
        if (inMaking.take(copies.filePath(all[i].name), false) != platform::DirectoryLock::Outcome::Taken) continue;
        QDir(copies.filePath(all[i].name)).removeRecursively();
    }
}

}  // namespace wertal::exporting
