#pragma once
// A folder of numbered copies of one picture for the list benchmarks: p00001.jpg, p00002.jpg
// and so on, each with its number appended after the end-of-image marker so that no two files
// are the same bytes.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace benchsupport {

inline std::vector<std::string> WriteNumberedCopies(const std::string& folder, int count, const std::string& jpeg) {
  std::vector<std::string> names;
  names.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%05d.jpg", i);
    names.push_back(folder + "/" + name);
    std::ofstream(names.back(), std::ios::binary) << jpeg << "\xFF\xFE" << std::to_string(i);
  }
  return names;
}

}  // namespace benchsupport
