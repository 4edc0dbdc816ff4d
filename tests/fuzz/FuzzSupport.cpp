/*
 * Keeps one scratch directory per process: it is made on first use under WERTAL_FUZZ_SCRATCH,
 * /dev/shm or the temp directory, and removed when statics are destroyed at exit.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <unistd.h>

namespace wertal::fuzz {
namespace {

struct Scratch {
    QString path;
    Scratch() {
        QString parent = qEnvironmentVariable("WERTAL_FUZZ_SCRATCH");
        if (parent.isEmpty())
            parent = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        // The process id in the name keeps parallel fuzz processes apart; the removal below clears
        // whatever an earlier process with the same id left.
        path = QDir(parent).filePath(QStringLiteral("wertal-fuzz-%1").arg(::getpid()));
        QDir(path).removeRecursively();
        if (!QDir().mkpath(path)) std::abort();
    }
    ~Scratch() { QDir(path).removeRecursively(); }
};

Scratch& scratch() {
    // Function-local static, so the directory is made on the first call only.
    static Scratch s;
    return s;
}

}  // namespace

QString scratchDir() { return scratch().path; }

void clearScratch() {
    QDir dir(scratchDir());
    // Removes only plain and hidden files; subdirectories stay.
    for (const QString& n : dir.entryList(QDir::Files | QDir::Hidden)) dir.remove(n);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A scratch directory that cannot be written is a broken harness, not a finding.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) std::abort();
}

}  // namespace wertal::fuzz
