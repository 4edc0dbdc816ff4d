/*
 * Picks one hardware address from a sysfs-style network directory. Each interface subdirectory is
 * skipped when its flags or type mark it as loopback. Its address file is then normalised to 12
 * upper-case hex digits. The first interface in sorted name order that has a device entry wins;
 * failing that, the first one without a device is returned. Unreadable files give empty text,
 * which fails every check.
 */
#include "platform/AdapterAddress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace wertal::platform {
namespace {

constexpr unsigned kIffLoopback = 0x8;  // IFF_LOOPBACK in the interface flags
constexpr int kArphrdLoopback = 772;    // ARPHRD_LOOPBACK link type

QString readTrimmed(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLatin1(f.readAll()).trimmed();
}

bool isLoopback(const QString& dir) {
    bool ok = false;
    // Flags are hex text, so "0x1009" & 0x8 is non-zero and the interface counts as loopback.
    const unsigned flags = readTrimmed(dir + QStringLiteral("/flags")).toUInt(&ok, 16);  // "0x1003"
    if (ok && (flags & kIffLoopback)) return true;
    // The link type is the second test, used when the flags are unreadable or lack the loopback
    // bit.
    const int type = readTrimmed(dir + QStringLiteral("/type")).toInt(&ok);
    return ok && type == kArphrdLoopback;
}

// "aa:bb:cc:dd:ee:ff" to "AABBCCDDEEFF"; empty unless it is six hex octets, not all zero.
QString normalisedAddress(const QString& text) {
    const QStringList octets = text.split(QLatin1Char(':'));
    if (octets.size() != 6) return QString();
    QString out;
    for (const QString& o : octets) {
        bool ok = false;
        // Each octet must be exactly two characters, so "a:bb:cc:dd:ee:ff" is rejected.
        if (o.size() != 2) return QString();
        o.toUInt(&ok, 16);
        if (!ok) return QString();
        out += o.toUpper();
    }
    if (out == QLatin1String("000000000000")) return QString();
    return out;
}

}  // namespace

QString adapterAddress(const QString& sysClassNetRoot) {
    QStringList names = QDir(sysClassNetRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    // Sorting makes the same interface win on every run.
    names.sort();
    QString firstVirtual;
    for (const QString& name : names) {
        const QString dir = sysClassNetRoot + QLatin1Char('/') + name;
        if (isLoopback(dir)) continue;
        const QString address = normalisedAddress(readTrimmed(dir + QStringLiteral("/address")));
        if (address.isEmpty()) continue;
        // An interface with a device entry returns at once; the ones without a device only keep
        // the first address seen.
        if (QFileInfo::exists(dir + QStringLiteral("/device"))) return address;
        if (firstVirtual.isEmpty()) firstVirtual = address;
    }
    return firstVirtual;
}

QString adapterAddress() { return adapterAddress(QStringLiteral("/sys/class/net")); }

}  // namespace wertal::platform
