/*
 * Checks that peakMemoryKb grows when memory is touched, and that copyToNullDevice returns the
 * total byte count of its files, 0 for none, and -1 when any file is missing.
 */
#include "platform/ProcessStats.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace wertal::platform;

TEST(ProcessStats, PeakMemoryGrowsWithMemoryTouched) {
    const long before = peakMemoryKb();
    ASSERT_GT(before, 0);
    // 128 << 20 is 134217728 bytes, and >> 10 later gives 131072 kB as the minimum peak.
    constexpr size_t kBytes = 128u << 20;
    std::unique_ptr<char[]> block(new char[kBytes]);
    std::memset(block.get(), 1, kBytes);
    // A volatile read of the last byte keeps the compiler from dropping the memset as writes to
    // memory that is never read.
    volatile char sink = block[kBytes - 1];
    (void)sink;
    // The whole block is in RAM now, so the peak is at least its size.
    EXPECT_GE(peakMemoryKb(), long(kBytes >> 10));
}

TEST(ProcessStats, CopyToNullDeviceReadsEveryByte) {
    QTemporaryDir tmp;
    QStringList files;
    // An empty file, a tiny one, exactly 128 KiB, and an odd size above it; the expected sum is 3
    // + 131072 + 300001 = 431076.
    for (int size : {0, 3, 128 * 1024, 300001}) {
        files << tmp.filePath(QString::number(size));
        QFile f(files.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    }
    EXPECT_EQ(copyToNullDevice(files), 3 + 128 * 1024 + 300001);
    EXPECT_EQ(copyToNullDevice({}), 0);
    // A single missing name turns the whole result into -1, even after readable files.
    EXPECT_EQ(copyToNullDevice(files + QStringList{tmp.filePath("missing")}), -1);
}
