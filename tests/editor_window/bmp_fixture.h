#pragma once
// A 32-bit top-down BMP of one colour, which the editor's imaging layer reads back.
#include <cstdint>
#include <string>

namespace editorwintest {

inline std::string Bmp(int w, int h, std::uint32_t bgra = 0xFF3040C0u) {
  const int size = 54 + w * 4 * h;
  std::string b(static_cast<std::size_t>(size), '\0');
  auto put = [&](int at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(at + i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, static_cast<std::uint32_t>(size), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<std::uint32_t>(w), 4);
  put(22, static_cast<std::uint32_t>(-h), 4);
  put(26, 1, 2);
  put(28, 32, 2);
  for (int i = 54; i < size; i += 4) put(i, bgra, 4);
  return b;
}

}  // namespace editorwintest
