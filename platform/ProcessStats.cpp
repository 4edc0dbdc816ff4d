/*
 * Linux measurements: peak memory from /proc and getrusage, and a plain read and write loop into
 * /dev/null.
 */
#include "platform/ProcessStats.h"

#include <QFile>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace wertal::platform {

long peakMemoryKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // A line such as "VmHWM:   12345 kB" gives 12345: the text after the six-character tag is
    // trimmed and its first word is parsed.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

long finishedChildrenPeakMemoryKb() {
    struct rusage usage {};
    if (::getrusage(RUSAGE_CHILDREN, &usage) != 0) return 0;
    return usage.ru_maxrss;  // KiB on Linux
}

qint64 copyToNullDevice(const QStringList& files) {
    static char buffer[128 * 1024];
    const int out = ::open("/dev/null", O_WRONLY);
    qint64 n = 0;
    for (const QString& file : files) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
        if (fd < 0) {
            ::close(out);
            return -1;
        }
        // Each file is read to its end or its first read error, and n adds up what each write
        // reports. The one static buffer serves every call.
        for (ssize_t r; (r = ::read(fd, buffer, sizeof buffer)) > 0;) n += ::write(out, buffer, size_t(r));
        ::close(fd);
    }
    ::close(out);
    return n;
}

}  // namespace wertal::platform
