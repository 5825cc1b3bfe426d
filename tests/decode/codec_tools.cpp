#include "tests/decode/codec_tools.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

namespace codectools {

bool Have(const std::string& program) { return Run("command -v " + program); }

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

namespace {

// The folders made, removed when the process ends: a test program makes one for each fixture
// set, and each run would otherwise leave them all in /tmp.
// A child forked by a test that ends through exit() leaves them to its parent.
struct MadeFolders {
  std::mutex lock;
  std::vector<std::string> paths;
  pid_t owner = getpid();
  ~MadeFolders() {
    if (getpid() != owner) return;
    std::error_code ec;
    for (const std::string& p : paths) std::filesystem::remove_all(p, ec);
  }
};

MadeFolders& Made() {
  static MadeFolders made;
  return made;
}

}  // namespace

std::string TempDir() {
  std::string tmpl = "/tmp/pellavo-codec-XXXXXX";
  if (!mkdtemp(tmpl.data())) return "/tmp";
  MadeFolders& made = Made();
  const std::lock_guard<std::mutex> hold(made.lock);
  made.paths.push_back(tmpl);
  return tmpl;
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string Write(const std::string& dir, const std::string& name, const Bytes& bytes) {
  const std::string path = dir + "/" + name;
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace codectools
