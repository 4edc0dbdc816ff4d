/*
 * Checks platform::adapterAddress against throwaway trees shaped like /sys/class/net. In each tree
 * an adapter is a folder holding address, flags and type files, plus an optional device subfolder.
 * The cases fix which adapter wins: loopback, zero and malformed addresses are skipped, hardware
 * comes first, and ties go to name order. The winning address comes back as twelve uppercase hex
 * digits, for example "02:fc:0a:1b:2c:3d" becomes "02FC0A1B2C3D". A missing root and the real
 * machine give either empty text or that form.
 */
#include "platform/AdapterAddress.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wertal;

// Lets gtest print QString values in quotes in failure messages instead of as raw bytes.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

struct Adapter {
    const char* name;
    const char* address;  // nullptr: no address file
    const char* flags;
    const char* type;
    bool device;  // backed by hardware
};

// A /sys/class/net look-alike with the given adapters.
QString fakeSysNet(const QTemporaryDir& tmp, std::initializer_list<Adapter> adapters) {
    const QString root = tmp.path() + "/net";
    QDir().mkpath(root);
    for (const Adapter& a : adapters) {
        const QString dir = root + "/" + a.name;
        QDir().mkpath(dir);
        // Each file gets a trailing newline, as sysfs files have. An open that fails is ignored,
        // so the adapter simply lacks that file.
        auto put = [&](const char* file, const char* text) {
            QFile f(dir + "/" + file);
            if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(text) + "\n");
        };
        if (a.address) put("address", a.address);
        put("flags", a.flags);
        put("type", a.type);
        // Only the presence of the device subfolder marks an adapter as hardware. The folder is
        // left empty.
        if (a.device) QDir().mkpath(dir + "/device");
    }
    return root;
}

}  // namespace

TEST(AdapterAddress, FirstUsableAdapter) {
    struct Case {
        const char* what;
        std::initializer_list<Adapter> adapters;
        const char* want;
    };
    // For example, in "loopback by flags", a0 has a nonzero address but flags 0x9, so b0 wins. In
    // "addresses that are not six octets skipped", ib0, sit0, tun0 and x0 all fail, which leaves
    // y0.
    const Case cases[] = {
        {"loopback skipped",
         {{"lo", "00:00:00:00:00:00", "0x9", "772", false}, {"eth0", "02:fc:0a:1b:2c:3d", "0x1003", "1", true}},
         "02FC0A1B2C3D"},
        {"loopback by flags even with an address",
         {{"a0", "11:22:33:44:55:66", "0x9", "1", false}, {"b0", "aa:bb:cc:dd:ee:ff", "0x1003", "1", false}},
         "AABBCCDDEEFF"},
        {"loopback by link type",
         {{"a0", "11:22:33:44:55:66", "0x1", "772", false}, {"b0", "aa:bb:cc:dd:ee:01", "0x1003", "1", false}},
         "AABBCCDDEE01"},
        {"zero address skipped",
         {{"eth0", "00:00:00:00:00:00", "0x1003", "1", true}, {"eth1", "00:1a:2b:3c:4d:5e", "0x1003", "1", true}},
         "001A2B3C4D5E"},
        {"names sorted, not listed in creation order",
         {{"wlan0", "66:55:44:33:22:11", "0x1003", "1", true},
          {"enp3s0", "00:11:22:33:44:55", "0x1003", "1", true},
          {"eth1", "10:20:30:40:50:60", "0x1003", "1", true}},
         "001122334455"},
        {"hardware before virtual adapters",
         {{"br-1f", "02:42:00:00:00:01", "0x1003", "1", false},
          {"docker0", "02:42:00:00:00:02", "0x1003", "1", false},
          {"enp3s0", "00:11:22:33:44:55", "0x1003", "1", true}},
         "001122334455"},
        {"only virtual adapters: first by name",
         {{"veth9", "de:ad:be:ef:00:09", "0x1003", "1", false}, {"veth1", "de:ad:be:ef:00:01", "0x1003", "1", false}},
         "DEADBEEF0001"},
        {"addresses that are not six octets skipped",
         {{"ib0", "80:00:02:08:fe:80:00:00:00:00:00:00:00:02:c9:03:00:00:0f:01", "0x1003", "32", true},
          {"sit0", "00:00:00:00", "0x80", "776", false},
          {"tun0", nullptr, "0x1091", "65534", false},
          {"x0", "zz:11:22:33:44:55", "0x1003", "1", true},
          {"y0", "0a:0b:0c:0d:0e:0f", "0x1003", "1", true}},
         "0A0B0C0D0E0F"},
        {"none usable", {{"lo", "00:00:00:00:00:00", "0x9", "772", false}}, ""},
        {"no adapters", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh directory, so adapters from earlier cases never appear in later
        // ones.
        QTemporaryDir tmp;
        EXPECT_EQ(platform::adapterAddress(fakeSysNet(tmp, c.adapters)), c.want);
    }
}

TEST(AdapterAddress, MissingRootIsEmpty) { EXPECT_EQ(platform::adapterAddress("/nonexistent/sys/class/net"), ""); }

// The result depends on the machine, so only its form is checked: empty or exactly twelve
// uppercase hex digits. A second call must return the same text.
TEST(AdapterAddress, ThisMachineGivesTwelveHexDigitsOrNothing) {
    const QString a = platform::adapterAddress();
    EXPECT_TRUE(a.isEmpty() || QRegularExpression("^[0-9A-F]{12}$").match(a).hasMatch()) << a.toStdString();
    EXPECT_EQ(platform::adapterAddress(), a);  // stable between calls
}
