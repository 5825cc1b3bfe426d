#pragma once
// MP3 tracks for the music tests: a tone of the given length written as WAV and encoded
// with lame (Debian package lame; the test fails naming it when it is missing).
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace testmp3 {

// path: the .mp3 to write; true when lame made it.
inline bool MakeTone(const std::string& path, double seconds, int rate = 8000) {
  const std::string wav = path + ".wav";
  const uint32_t n = static_cast<uint32_t>(seconds * rate);
  std::vector<int16_t> samples(n);
  for (uint32_t i = 0; i < n; ++i) samples[i] = static_cast<int16_t>(8000 * std::sin(i * 2 * 3.14159265 * 440 / rate));
  std::ofstream f(wav, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4), u32(36 + n * 2), f.write("WAVEfmt ", 8), u32(16), u16(1), u16(1), u32(rate), u32(rate * 2),
      u16(2), u16(16), f.write("data", 4), u32(n * 2);
  f.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(n * 2));
  f.close();
  const int rc = testtool::Shell("lame --quiet -b 32 '" + wav + "' '" + path + "'");
  std::remove(wav.c_str());
  return rc == 0;
}

}  // namespace testmp3
