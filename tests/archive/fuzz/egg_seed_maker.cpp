// Writes EGG archives for fuzz_egg_reader into the folder given: every method, entries of
// two blocks under each cipher (password "pw", as the target sets it), and solid archives.
#include <cstdio>
#include <string>

#include "tests/archive/egg_fixtures.h"

using namespace readertest;

// Builds one repetitive text and cuts it into entries for two families of archives: one per
// cipher, then one solid archive per method number. It returns 2 without exactly one argument and
// 1 as soon as a file can't be opened; the folder must already exist, since fopen creates none.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string text;
  // The numbers repeat every 31 rounds and the separators every 3, so the text recurs after 93
  // rounds.
  for (int i = 0; i < 300; ++i) text += "seed " + std::to_string(i * 7 % 31) + (i % 3 ? " egg " : " \x01\x02 ");
  auto save = [&](const std::string& name, const Bytes& bytes) {
    FILE* f = std::fopen((std::string(argv[1]) + "/" + name).c_str(), "wb");
    if (!f) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return true;
  };
  const struct {
    const char* name;
    EggCipherKind kind;
  } ciphers[] = {{"plain", EggCipherKind::None},   {"zip", EggCipherKind::ZipCrypto}, {"aes128", EggCipherKind::Aes128},
                 {"aes256", EggCipherKind::Aes256}, {"lea128", EggCipherKind::Lea128}, {"lea256", EggCipherKind::Lea256}};
  for (const auto& c : ciphers) {
    std::vector<EggEntrySpec> entries;
    for (uint8_t m = 0; m <= 4; ++m) {
      EggEntrySpec e;
      e.name = "d/m" + std::to_string(m);
      e.method = m;
      // Two adjacent slices, bytes 0 to 899 and 900 to 1299, so the entry's content continues
      // across its pieces.
      e.pieces = {text.substr(0, 900), text.substr(900, 400)};
      e.cipher = c.kind;
      e.password = "pw";
      entries.push_back(e);
    }
    EggEntrySpec folder;
    folder.name = "d";
    folder.folder = true;
    entries.push_back(folder);
    if (!save(std::string(c.name) + ".egg", EggArchive(entries))) return 1;
  }
  for (uint8_t m = 0; m <= 4; ++m) {
    // "s/a" and "b" split the whole text at byte 700, while "e" adds no bytes.
    const std::vector<EggSolidFile> files = {{"s", "", true}, {"s/a", text.substr(0, 700)}, {"b", text.substr(700)}, {"e", ""}};
    if (!save("solid" + std::to_string(m) + ".egg", EggSolidArchive(files, m))) return 1;
  }
  return 0;
}
