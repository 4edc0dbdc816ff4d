#pragma once
#include <QString>

namespace wertal::platform {

// Hardware address of the machine's first network adapter as 12 upper-case hex digits
// ("001A2B3C4D5E"); empty when there is none. The reporting program keys a section of its
// configuration file by it, so the choice must not change between runs: adapters are read
// from /sys/class/net, loopback ones and those with an all-zero or non-Ethernet-sized address
// are skipped, adapters backed by a device (physical ones) come before virtual ones (bridges,
// containers, VPNs), and within each group the interface names are sorted.
// Windows: GetAdaptersAddresses (IF_TYPE_ETHERNET_CSMACD, skipping IF_TYPE_SOFTWARE_LOOPBACK).
QString adapterAddress();

// The same, reading the adapters below `sysClassNetRoot` instead of /sys/class/net.
QString adapterAddress(const QString& sysClassNetRoot);

}  // namespace wertal::platform
