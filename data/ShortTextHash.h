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
        return h;
    }
};

}  // namespace wertal::data
