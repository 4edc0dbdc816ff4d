#pragma once
// High halves of the single-byte code pages that the sibling programs write.
namespace wertal::codepage {
extern const char16_t kCp1250[128];
extern const char16_t kCp852[128];
extern const char16_t kCp437[128];
extern const char16_t kCp850[128];
extern const char16_t kCp1252[128];
extern const char16_t kCp866[128];
extern const char16_t kCp1251[128];
extern const char16_t kCp1257[128];
extern const char16_t kCp865[128];
extern const char16_t kRoman8[128];
}  // namespace wertal::codepage
