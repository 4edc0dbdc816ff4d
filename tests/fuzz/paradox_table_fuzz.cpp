// Fuzz target: one Paradox table made of several files at once (.DB, .PX, .MB and secondary
// indexes), so that the mutations reach the memo file and the indexes as well as the data.
//
// Input: one flags byte, then entries of a kind byte, a 32-bit little-endian length and that
// many bytes (cut at the end of the input). Flags: bit 0 opens with the password "123" of the
// public encrypted samples, bit 1 forces code page 1250, bit 2 leaves out the writer.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ParadoxExercise.h"

#include <QDir>

#include <cstdint>

namespace {

const char* const kExtensions[] = {"DB", "PX", "MB", "X02", "Y02", "X03", "Y03", "XG0", "YG0", "VAL"};
constexpr int kKinds = sizeof kExtensions / sizeof kExtensions[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace wertal;
    if (size < 1) return 0;
    const quint8 flags = data[0];
    fuzz::clearScratch();
    const QDir dir(fuzz::scratchDir());
    bool haveDb = false;
    size_t pos = 1;
    while (pos + 5 <= size) {
        const int kind = data[pos] % kKinds;
        const quint32 len = quint32(data[pos + 1]) | (quint32(data[pos + 2]) << 8) | (quint32(data[pos + 3]) << 16) |
                            (quint32(data[pos + 4]) << 24);
        pos += 5;
        const size_t n = qMin<size_t>(len, size - pos);
        fuzz::writeFile(dir.filePath(QStringLiteral("T.") + QLatin1String(kExtensions[kind])),
                        QByteArray(reinterpret_cast<const char*>(data + pos), qsizetype(n)));
        haveDb |= kind == 0;
        pos += n;
    }
    if (!haveDb) return 0;
    paradox::OpenOptions options;
    if (flags & 1) options.password = QStringLiteral("123");
    if (flags & 2) options.codePageOverride = 1250;
    fuzz::exerciseTable(dir.filePath(QStringLiteral("T.DB")), options, !(flags & 4));
    return 0;
}
