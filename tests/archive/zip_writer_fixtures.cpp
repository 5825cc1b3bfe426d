/*
 * Makes repeatable source files, runs vzl-probe on them through the shell, and turns what it
 * prints and what zip_check.py reports into values a test can compare. A test usually writes its
 * sources, packs them, then has the archive checked and looks up entries in the report. No state
 * is kept between calls: the generators restart from their seed each time, and results live in the
 * files and the returned objects.
 */
#include "tests/archive/zip_writer_fixtures.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/archive/shell.h"
#include "tests/support/tool_run.h"

namespace zipwtest {

// Replaces a file that is there; the folder must exist. The bytes are flushed and the file closed
// on return.
void Put(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string.
std::string Get(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Takes the low byte of each mt19937 value. The standard fixes that sequence, so a seed gives the
// same bytes on every platform.
std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 g(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(g());
  return s;
}

// The seed is fixed, so a shorter text is the beginning of a longer one.
std::string TextBytes(size_t size) {
  static const char* const words[] = {"archive ", "volume ", "entry ", "deflate ", "header ", "offset\n", "crc "};
  std::string s;
  s.reserve(size + 16);
  std::mt19937 g(7);
  while (s.size() < size) s += words[g() % 7];
  // The last word may overshoot by up to 7 bytes and is cut here; the 16 spare bytes reserved
  // above cover that.
  s.resize(size);
  return s;
}

// The arguments go into the command unquoted so that the shell splits them into words.
PackRun Pack(const std::string& cwd, const std::string& output, const std::string& args, const std::string& env) {
  PackRun r;
  const std::string cmd = "cd " + ziptest::Quote(cwd) + " && " + (env.empty() ? std::string() : env + " ") +
                          ziptest::Quote(testtool::Program("vzl-probe")) +
                          " pack " + ziptest::Quote(output) + " " + args;
  r.output = ziptest::Capture(cmd, &r.exitCode);
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    // Each substr skips its prefix, 12 characters for "pack result=". A repeated result or error
    // line replaces the earlier one, while logs and progress lines add up in order.
    if (line.rfind("pack result=", 0) == 0) r.result = line.substr(12);
    else if (line.rfind("error ", 0) == 0) r.error = line.substr(6);
    else if (line.rfind("log ", 0) == 0) r.logs.push_back(line.substr(4));
    else if (line.rfind("progress ", 0) == 0) r.progress.push_back(line.substr(9));
  }
  return r;
}

nlohmann::json Check(const std::string& archive, const std::string& password, const std::string& root,
                     int* exitCode) {
  std::string cmd = "python3 " + ziptest::Quote(ZIP_CHECK_SCRIPT) + " " + ziptest::Quote(archive);
  if (!password.empty()) cmd += " --password " + ziptest::Quote(password);
  if (!root.empty()) cmd += " --root " + ziptest::Quote(root);
  int rc = -1;
  const std::string out = ziptest::Capture(cmd, &rc);
  if (exitCode) *exitCode = rc;
  nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
  // Output that is not JSON becomes a report with both keys, so callers can still read errors and
  // entries.
  if (j.is_discarded()) j = nlohmann::json{{"errors", {"zip_check.py printed no report: " + out}}, {"entries", nlohmann::json::array()}};
  return j;
}

// The pointer leads into the report, which must outlive it and stay unchanged.
const nlohmann::json* EntryNamed(const nlohmann::json& report, const std::string& name) {
  for (const auto& e : report["entries"])
    if (e["name"] == name) return &e;
  return nullptr;
}

std::vector<std::string> EntryNames(const nlohmann::json& report) {
  std::vector<std::string> names;
  for (const auto& e : report["entries"]) names.push_back(e["name"]);
  return names;
}

// A folder that cannot be opened gives an empty list. Sorting is needed because readdir returns
// names in no set order.
std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zipwtest
