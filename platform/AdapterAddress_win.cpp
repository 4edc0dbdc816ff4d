#include "platform/AdapterAddress.h"

#include <QHash>
#include <QStringList>

#include <winsock2.h>
// After winsock2.h, which they need.
#include <iphlpapi.h>
#include <windows.h>

#include <vector>

namespace wertal::platform {
namespace {

// Six octets, not all zero, as 12 upper-case hex digits; empty otherwise.
QString normalisedAddress(const BYTE* bytes, ULONG length) {
    if (length != 6) return QString();
    QString out;
    bool allZero = true;
    for (ULONG i = 0; i < length; ++i) {
        out += QStringLiteral("%1").arg(unsigned(bytes[i]), 2, 16, QLatin1Char('0')).toUpper();
        allZero = allZero && bytes[i] == 0;
    }
    return allZero ? QString() : out;
}

}  // namespace

QString adapterAddress() {
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        rc = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                  nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (rc != NO_ERROR) return QString();
    // Ethernet adapters by their names, sorted, so the choice is the same on every run; the
    // other kinds with a hardware address (Wi-Fi) only when there is no Ethernet one.
    QStringList ethernet, others;
    QHash<QString, QString> addressOf;
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
        if (a->IfType == IF_TYPE_SOFTWARE_LOOPBACK || a->IfType == IF_TYPE_TUNNEL) continue;
        const QString address = normalisedAddress(a->PhysicalAddress, a->PhysicalAddressLength);
        if (address.isEmpty()) continue;
        const QString name = QString::fromLatin1(a->AdapterName);
        addressOf.insert(name, address);
        (a->IfType == IF_TYPE_ETHERNET_CSMACD ? ethernet : others).append(name);
    }
    ethernet.sort();
    others.sort();
    if (!ethernet.isEmpty()) return addressOf.value(ethernet.first());
    return others.isEmpty() ? QString() : addressOf.value(others.first());
}

QString adapterAddress(const QString&) {
    // Windows has no adapters' directory to read: the system is asked.
    return adapterAddress();
}

}  // namespace wertal::platform
