// Writes AZO streams for fuzz_azo_stream into the folder given: modelled and stored
// blocks, with and without the x86 filter, each prefixed by the byte that chooses the
// target's window sizes.
#include <cstdio>
#include <string>

#include "tests/archive/azo_encoder.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string text;
  for (int i = 0; i < 400; ++i) text += "seed " + std::to_string(i * 7 % 31) + (i % 5 ? " abc " : " \xE8\x10\0\0\0 ");
  const struct {
    const char* name;
    std::string stream;
  } seeds[] = {
      {"modelled.azo", azotest::EncodeStream(text, 1024, false)},
      {"filtered.azo", azotest::EncodeStream(text, 700, true)},
      {"stored.azo", azotest::EncodeStream(text.substr(0, 300), 100, false, false)},
  };
  for (const auto& s : seeds) {
    FILE* f = std::fopen((std::string(argv[1]) + "/" + s.name).c_str(), "wb");
    if (!f) return 1;
    std::fputc(0x41, f);
    std::fwrite(s.stream.data(), 1, s.stream.size(), f);
    std::fclose(f);
  }
  return 0;
}
