#pragma once
#include <QString>
#include <cstddef>
#include <cstdint>

namespace wertal::data {

// FNV-1a over a short text's characters (classification codes, a position's key): for the
// hundreds of thousands of lookups of a capital's check or export history, Qt's seeded string
// hash cost more than the work around it.
struct ShortTextHash {
    std::size_t operator()(const QString& s) const noexcept {
        std::uint32_t h = 2166136261u;
        for (QChar c : s) h = (h ^ c.unicode()) * 16777619u;
        // FNV's low bits follow only the characters' low bits (digits differ in four), and a
        // table indexed by its low bits would see keys cluster: the high bits are folded down.
        h ^= h >> 16;
        h *= 0x85ebca6bu;
        h ^= h >> 13;
        return h;
    }
};

}  // namespace wertal::data
