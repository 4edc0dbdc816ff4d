// The export history's SHA-256: the digest the records have always stored, whether the
// processor's SHA instructions compute it or Qt's code does.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include "data/Sha256.h"

using namespace wertal::data;

namespace {

QByteArray qtDigest(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

QByteArray randomBytes(qsizetype n, quint32 seed) {
    QRandomGenerator g(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (char& c : b) c = char(g.bounded(256));
    return b;
}

TEST(Sha256, KnownDigestsOfFips180) {
    const struct {
        QByteArray message, hex;
    } cases[] = {
        {QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {QByteArray(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    std::printf("SHA instructions %s\n", Sha256::accelerated() ? "used" : "not available: Qt's code runs");
    for (const auto& c : cases) {
        Sha256 h;
        h.addData(c.message);
        EXPECT_EQ(h.result().toHex(), c.hex) << c.message.left(60).toStdString();
    }
}

// Every length around the padding's block boundaries, and any split into pieces, give Qt's digest.
TEST(Sha256, EveryLengthAndEverySplitGiveQtsDigest) {
    const QByteArray data = randomBytes(300, 7);
    for (qsizetype n = 0; n <= data.size(); ++n) {
        const QByteArray part = data.left(n);
        Sha256 whole;
        whole.addData(part);
        ASSERT_EQ(whole.result(), qtDigest(part)) << "length " << n;
        Sha256 pieces;
        for (qsizetype at = 0, step = 1; at < n; at += step, step = step % 70 + 13)
            pieces.addData(part.constData() + at, std::min(step, n - at));
        ASSERT_EQ(pieces.result(), qtDigest(part)) << "length " << n << " in pieces";
    }
}

// A file larger than one read of the device, as the history hashes its copies and tables.
TEST(Sha256, AFileReadThroughItsDeviceGivesQtsDigest) {
    const QByteArray data = randomBytes((3 << 20) + 77, 11);
    QTemporaryFile f;
    ASSERT_TRUE(f.open());
    ASSERT_EQ(f.write(data), data.size());
    ASSERT_TRUE(f.seek(0));
    Sha256 h;
    ASSERT_TRUE(h.addData(&f));
    EXPECT_EQ(h.result(), qtDigest(data));
}

}  // namespace
