/*
 * Computes SHA-256 digests in one of two ways, chosen once per process. With a GNU-compatible
 * compiler on x86 and a processor reporting SSSE3, SSE4.1 and SHA, blocks are compressed with
 * those instructions; otherwise every call is forwarded to a QCryptographicHash. The accelerated
 * path keeps eight state words, up to 63 bytes not yet compressed, and the total length. addData
 * tops that buffer up to a block, compresses whole blocks straight from the input and keeps the
 * rest, and result pads and compresses the final one or two blocks.
 */
#include "data/Sha256.h"

#include <QIODevice>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// This is defined only for GNU-compatible compilers on x86. Without it, only the
// QCryptographicHash path is compiled and useShaInstructions is false.
#define WERTAL_SHA_INSTRUCTIONS 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace wertal::data {

namespace {

#ifdef WERTAL_SHA_INSTRUCTIONS
// The round constants of FIPS 180-4, four to a group of rounds.
alignas(16) const std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// compressBlocks needs all three extensions. cpuid leaf 1 reports SSSE3 and SSE4.1 in ECX, and
// leaf 7 subleaf 0 reports SHA in EBX; a leaf the processor lacks makes the answer false.
bool processorHasShaInstructions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    const bool sha = b & (1u << 29);
    return ssse3 && sse41 && sha;
}

// Whole 64-byte blocks into the state (a..h), sixteen groups of four rounds each. The
// instructions keep the state as the halves ABEF and CDGH, and each group's four message words
// come from the four before them.
__attribute__((target("sha,sse4.1,ssse3"))) void compressBlocks(std::uint32_t state[8], const unsigned char* data,
                                                                std::size_t blocks) {
    // This byte shuffle reverses each 32-bit word, because SHA-256 reads message words big-endian
    // while x86 loads them little-endian.
    const __m128i bigEndian = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    // The state a..h is rearranged into the ABEF and CDGH halves that sha256rnds2 works on, and is
    // rearranged back after the last block.
    const __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    const __m128i hgfe = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);
    for (; blocks > 0; --blocks, data += 64) {
        // Each block's result is added to the state it started from.
        const __m128i abefBefore = abef, cdghBefore = cdgh;
        __m128i words[4];
        for (int group = 0; group < 16; ++group) {
            __m128i& w = words[group % 4];  // held the words of group - 4 until now
            // The first four groups take the block's sixteen words directly. Later groups derive
            // theirs from the sixteen before them: msg1 with the oldest words, the alignr
            // supplying the words seven back, and msg2 with the newest.
            if (group < 4) {
                w = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), bigEndian);
            } else {
                const __m128i& older = words[(group + 1) % 4];      // group - 3
                const __m128i& previous2 = words[(group + 2) % 4];  // group - 2
                const __m128i& previous = words[(group + 3) % 4];   // group - 1
                const __m128i sum =
                    _mm_add_epi32(_mm_sha256msg1_epu32(w, older), _mm_alignr_epi8(previous, previous2, 4));
                w = _mm_sha256msg2_epu32(sum, previous);
            }
            // Each group adds its four round constants to its four words. rnds2 runs two rounds on
            // the low two sums, then the high two are shuffled down for two more, giving four
            // rounds per group.
            __m128i k = _mm_add_epi32(w, _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
            k = _mm_shuffle_epi32(k, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, k);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

bool useShaInstructions() {
#ifdef WERTAL_SHA_INSTRUCTIONS
    // The processor is queried on the first call only; the static keeps the answer for the
    // process.
    static const bool has = processorHasShaInstructions();
    return has;
#else
    return false;
#endif
}

}  // namespace

Sha256::Sha256() {
    // The path is fixed at construction: with m_fallback set, every later call goes to Qt and
    // m_state stays unused.
    if (!useShaInstructions()) {
        m_fallback = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
        return;
    }
    // These are SHA-256's initial hash values from FIPS 180-4.
    m_state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
}

bool Sha256::accelerated() { return useShaInstructions(); }

void Sha256::addData(const char* data, qsizetype length) {
    if (m_fallback) {
        m_fallback->addData(QByteArrayView(data, length));
        return;
    }
#ifdef WERTAL_SHA_INSTRUCTIONS
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // m_total counts bytes, including those still pending, for the length written in the padding.
    m_total += std::uint64_t(length);
    // A partly filled block is topped up first, and if the input still does not complete it,
    // everything stays pending. For example, with 40 pending and 30 added, 24 are taken, the block
    // is compressed, and 6 go on.
    if (m_pendingSize > 0) {
        const qsizetype take = std::min<qsizetype>(length, 64 - m_pendingSize);
        std::memcpy(m_pending.data() + m_pendingSize, bytes, std::size_t(take));
        m_pendingSize += take;
        bytes += take;
        length -= take;
        if (m_pendingSize < 64) return;
        compressBlocks(m_state.data(), m_pending.data(), 1);
        m_pendingSize = 0;
    }
    const std::size_t blocks = std::size_t(length) / 64;
    if (blocks) compressBlocks(m_state.data(), bytes, blocks);
    bytes += blocks * 64;
    length -= qsizetype(blocks * 64);
    // The remainder is under 64 bytes and becomes the new pending block.
    std::memcpy(m_pending.data(), bytes, std::size_t(length));
    m_pendingSize = length;
#endif
}

bool Sha256::addData(QIODevice* device) {
    // Reading one megabyte at a time keeps the device from being read into memory whole.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = device->read(buffer.data(), buffer.size());
        if (n < 0) return false;
        // A zero-byte read ends the loop. It counts as success at the device's end or on a
        // random-access device, but not on a sequential device that is not at its end.
        if (n == 0) return device->atEnd() || !device->isSequential();
        addData(buffer.constData(), qsizetype(n));
    }
}

QByteArray Sha256::result() {
    if (m_fallback) return m_fallback->result();
#ifdef WERTAL_SHA_INSTRUCTIONS
    // The padding: a one bit, zeros, and the message's length in bits, big-endian.
    const std::uint64_t bits = m_total * 8;
    // With 0 to 55 bytes pending, the 0x80 marker and the 8-byte length fit in one block; with 56
    // to 63 they need a second. For example, 60 pending puts 0x80 at 60 and the length at 120 to
    // 127, so 128 bytes are compressed.
    unsigned char tail[128] = {};
    std::memcpy(tail, m_pending.data(), std::size_t(m_pendingSize));
    tail[m_pendingSize] = 0x80;
    const std::size_t tailSize = m_pendingSize < 56 ? 64 : 128;
    for (int i = 0; i < 8; ++i) tail[tailSize - 1 - std::size_t(i)] = static_cast<unsigned char>(bits >> (8 * i));
    compressBlocks(m_state.data(), tail, tailSize / 64);
    QByteArray digest(32, Qt::Uninitialized);
    // The digest is the eight state words, each written most significant byte first.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<char>(m_state[std::size_t(i)] >> (24 - 8 * j));
    return digest;
#else
    return {};
#endif
}

}  // namespace wertal::data
