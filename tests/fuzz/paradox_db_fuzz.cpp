// Fuzz target: the input is one .DB file as it is, without memo or index files; the header
// and block parsing see every mutation unwrapped.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ParadoxExercise.h"

#include <QDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace wertal;
    fuzz::clearScratch();
    const QString path = QDir(fuzz::scratchDir()).filePath(QStringLiteral("T.DB"));
    fuzz::writeFile(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    paradox::OpenOptions options;
    options.password = QStringLiteral("123");  // the public encrypted samples' password
    fuzz::exerciseTable(path, options, true);
    return 0;
}
