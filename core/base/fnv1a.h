#pragma once
// 64-bit FNV-1a, the hash behind the keys of colour profiles, frame checksums, the file
// list's path look-up, the language table and the archive heads' stored names. Each call can
// continue an earlier hash (`h`), so data in pieces (rows of a frame) hashes as one run.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vrellcore {

inline constexpr std::uint64_t kFnv1aOffset = 0xCBF29CE484222325ull;
inline constexpr std::uint64_t kFnv1aPrime = 0x100000001B3ull;

// Folds one unit into the hash: a byte, or one whole code unit of wide text.
constexpr std::uint64_t Fnv1aStep(std::uint64_t h, std::uint64_t unit) { return (h ^ unit) * kFnv1aPrime; }

// Over bytes.
constexpr std::uint64_t Fnv1a64(const std::uint8_t* data, std::size_t size, std::uint64_t h = kFnv1aOffset) {
  for (std::size_t i = 0; i < size; ++i) h = Fnv1aStep(h, data[i]);
  return h;
}

// Over the bytes of narrow text.
constexpr std::uint64_t Fnv1a64(std::string_view text, std::uint64_t h = kFnv1aOffset) {
  for (char c : text) h = Fnv1aStep(h, static_cast<unsigned char>(c));
  return h;
}

// Over the code units of wide text, each taken as its 32-bit value.
constexpr std::uint64_t Fnv1a64(std::wstring_view text, std::uint64_t h = kFnv1aOffset) {
  for (wchar_t c : text) h = Fnv1aStep(h, static_cast<std::uint32_t>(c));
  return h;
}

}  // namespace vrellcore
