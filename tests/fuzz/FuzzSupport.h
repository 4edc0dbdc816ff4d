#pragma once
// Shared by the fuzz targets: a scratch directory of this process for the files an input
// unpacks into, and writing those files.
#include <QByteArray>
#include <QString>

namespace wertal::fuzz {

// Directory of this process (on /dev/shm when there is one), emptied on request and removed
// at exit. WERTAL_FUZZ_SCRATCH overrides the parent directory.
QString scratchDir();
void clearScratch();
void writeFile(const QString& path, const QByteArray& bytes);

}  // namespace wertal::fuzz
