#pragma once
#include <QByteArray>
#include <QCryptographicHash>
#include <array>
#include <cstdint>
#include <memory>

class QIODevice;

namespace wertal::data {

// SHA-256, the same digest as QCryptographicHash's, computed with the processor's SHA
// instructions where it has them: a capital's export history hashes a hundred megabytes and
// more, which Qt's own code took the better part of a second for. Elsewhere Qt's code does it.
class Sha256 {
public:
    Sha256();
    void addData(const char* data, qsizetype length);
    void addData(const QByteArray& bytes) { addData(bytes.constData(), bytes.size()); }
    // Reads the device to its end; false when a read failed.
    bool addData(QIODevice* device);
    // The digest of everything added; the object is spent afterwards.
    QByteArray result();
    // Whether this processor's SHA instructions are used.
    static bool accelerated();

private:
    std::unique_ptr<QCryptographicHash> m_fallback;
    std::array<std::uint32_t, 8> m_state{};
    std::array<unsigned char, 64> m_pending{};
    qsizetype m_pendingSize = 0;
    std::uint64_t m_total = 0;
};

}  // namespace wertal::data
