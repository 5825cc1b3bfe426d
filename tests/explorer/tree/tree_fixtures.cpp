/*
 * Builds a ZIP in memory, local headers and central directory growing side by side in two strings,
 * then joins them, adds the end record and writes the result in one go.
 */
#include "tests/explorer/tree/tree_fixtures.h"

#include <cstdint>
#include <fstream>

namespace treetest {
namespace {

// Low byte first, as ZIP requires, whatever the host's byte order: 0x21 in 2 bytes gives 21 00.
void Put(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

void WriteStoredZip(const std::string& path, const std::vector<std::string>& names) {
  std::string body, directory;
  for (const std::string& name : names) {
    // Taken before the header is appended, so it points at this entry's start: 0 for the first, 31
    // for the second after a one-letter name.
    const auto offset = static_cast<std::uint32_t>(body.size());
    Put(body, 0x04034b50u, 4);
    Put(body, 20, 2);
    Put(body, 0, 2);
    Put(body, 0, 2);
    Put(body, 0, 2);
    Put(body, 0x21, 2);
    // Zero CRC and sizes: an empty entry has no data after its name.
    for (int i = 0; i < 3; ++i) Put(body, 0, 4);
    Put(body, static_cast<std::uint32_t>(name.size()), 2);
    Put(body, 0, 2);
    body += name;
    Put(directory, 0x02014b50u, 4);
    Put(directory, 20, 2);
    Put(directory, 20, 2);
    Put(directory, 0, 2);
    Put(directory, 0, 2);
    Put(directory, 0, 2);
    Put(directory, 0x21, 2);
    for (int i = 0; i < 3; ++i) Put(directory, 0, 4);
    Put(directory, static_cast<std::uint32_t>(name.size()), 2);
    for (int i = 0; i < 4; ++i) Put(directory, 0, 2);
    Put(directory, 0, 4);
    Put(directory, offset, 4);
    directory += name;
  }
  std::string zip = body + directory;
  Put(zip, 0x06054b50u, 4);
  Put(zip, 0, 2);
  Put(zip, 0, 2);
  // Two bytes hold at most 65535 names.
  Put(zip, static_cast<std::uint32_t>(names.size()), 2);
  Put(zip, static_cast<std::uint32_t>(names.size()), 2);
  Put(zip, static_cast<std::uint32_t>(directory.size()), 4);
  // The directory starts where the body ends.
  Put(zip, static_cast<std::uint32_t>(body.size()), 4);
  Put(zip, 0, 2);
  WriteBytes(path, zip);
}

}  // namespace treetest
