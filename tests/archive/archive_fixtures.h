#pragma once
// Archives the tests need that no Debian tool writes: RAR 4 and RAR 5 with
// stored entries (no RAR compressor is free), built to the published layouts.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ziptest {

struct RarEntry {
  std::string name;
  std::string data;
  bool encrypted = false;  // RAR 4 only: the header says so; the data stays plain
};

std::string BuildRar4(const std::vector<RarEntry>& entries);
std::string BuildRar5(const std::vector<RarEntry>& entries);
// One stored file split over volumes (name.part1.rar, name.part2.rar, ...), one
// string per volume, pieces of at most pieceSize bytes.
std::vector<std::string> BuildRar4Volumes(const RarEntry& entry, size_t pieceSize);

}  // namespace ziptest
