#pragma once
// Runs one of the built command-line programs through the shell and keeps what it printed,
// for the suites that check a tool's report; and the outside programs (and ImageMagick coders)
// the tests run to make fixtures and references, each with the Debian package that installs
// it. A test whose program or coder is missing fails naming that package.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace testtool {

// A program of this build, by its file name.
inline std::string Program(const std::string& name) { return testenv::BinDir() + "/" + name; }

struct OutsideTool {
  const char* name;
  const char* package;  // the Debian package, listed in scripts/deps.sh
};

// The outside programs the tests and their fixtures run (tests/scripts/deps checks that each
// package is in scripts/deps.sh). The tools every Debian system has (coreutils, tar, mount)
// are not listed.
inline constexpr OutsideTool kTools[] = {
    {"7z", "p7zip-full"},
    {"avifdec", "libavif-bin"},
    {"avifenc", "libavif-bin"},
    {"bsdtar", "libarchive-tools"},
    {"bzip2", "bzip2"},
    {"cc", "build-essential"},
    {"chattr", "e2fsprogs"},
    {"cjpeg", "libjpeg-turbo-progs"},
    {"cjxl", "libjxl-tools"},
    {"dbus-daemon", "dbus-daemon"},
    {"convert", "imagemagick"},
    {"cwebp", "webp"},
    {"desktop-file-validate", "desktop-file-utils"},
    {"djpeg", "libjpeg-turbo-progs"},
    {"djxl", "libjxl-tools"},
    {"dwebp", "webp"},
    {"exiftool", "libimage-exiftool-perl"},
    {"exiv2", "exiv2"},
    {"identify", "imagemagick"},
    {"gcab", "gcab"},
    {"gdbus", "libglib2.0-bin"},
    {"genisoimage", "genisoimage"},
    {"getfacl", "acl"},
    {"getfattr", "attr"},
    {"gio", "libglib2.0-bin"},
    {"gzip", "gzip"},
    {"heif-convert", "libheif-examples"},
    {"heif-enc", "libheif-examples"},
    {"heif-info", "libheif-examples"},
    {"jpegtran", "libjpeg-turbo-progs"},
    {"jxlinfo", "libjxl-tools"},
    {"JxrEncApp", "libjxr-tools"},
    {"lame", "lame"},
    {"lha", "jlha-utils"},
    {"localedef", "libc-bin"},
    {"nm", "binutils"},
    {"openbox", "openbox"},
    {"opj_compress", "libopenjp2-tools"},
    {"opj_decompress", "libopenjp2-tools"},
    {"pdfimages", "poppler-utils"},
    {"pdfinfo", "poppler-utils"},
    {"pdftoppm", "poppler-utils"},
    {"pngcheck", "pngcheck"},
    {"pngquant", "pngquant"},
    {"pngtopam", "netpbm"},
    {"prlimit", "util-linux"},
    {"python3", "python3"},
    {"readelf", "binutils"},
    {"rsvg-convert", "librsvg2-bin"},
    {"setfacl", "acl"},
    {"setfattr", "attr"},
    {"tesseract", "tesseract-ocr"},
    {"tiffinfo", "libtiff-tools"},
    {"trash-list", "trash-cli"},
    {"unzip", "unzip"},
    {"update-desktop-database", "desktop-file-utils"},
    {"update-mime-database", "shared-mime-info"},
    {"webpinfo", "webp"},
    {"x265", "x265"},
    {"xdg-mime", "xdg-utils"},
    {"xdotool", "xdotool"},
    {"xprop", "x11-utils"},
    {"xrdb", "x11-xserver-utils"},
    {"Xvfb", "xvfb"},
    {"xz", "xz-utils"},
    {"zip", "zip"},
    {"zstd", "zstd"},
};

// The ImageMagick coders the tests read or write through convert, each with the package that
// holds its module (dpkg -S of its coders/*.so): most are in the library imagemagick installs,
// OpenEXR's is in the extra coders.
inline constexpr OutsideTool kMagickCoders[] = {
    {"EXR", "libmagickcore-6.q16-6-extra"},
    {"HDR", "libmagickcore-6.q16-6"},
    {"INFO", "libmagickcore-6.q16-6"},
    {"PAM", "libmagickcore-6.q16-6"},
    {"PBM", "libmagickcore-6.q16-6"},
    {"PCX", "libmagickcore-6.q16-6"},
    {"PGM", "libmagickcore-6.q16-6"},
    {"PNG", "libmagickcore-6.q16-6"},
    {"PPM", "libmagickcore-6.q16-6"},
    {"PSD", "libmagickcore-6.q16-6"},
    {"RGBA", "libmagickcore-6.q16-6"},
    {"TGA", "libmagickcore-6.q16-6"},
};

// The package of a listed program or coder, null when the table does not hold it.
inline const char* PackageOf(const std::string& name, bool coder = false) {
  if (coder) {
    for (const OutsideTool& t : kMagickCoders)
      if (name == t.name) return t.package;
  } else {
    for (const OutsideTool& t : kTools)
      if (name == t.name) return t.package;
  }
  return nullptr;
}

// True when `program` is an executable file in a folder of PATH.
inline bool OnPath(const std::string& program) {
  static std::mutex mutex;
  static std::map<std::string, bool> seen;
  std::lock_guard<std::mutex> lock(mutex);
  const auto it = seen.find(program);
  if (it != seen.end()) return it->second;
  bool found = false;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (!found && std::getline(dirs, dir, ':')) {
    if (!dir.empty()) found = access((dir + "/" + program).c_str(), X_OK) == 0;
  }
  seen[program] = found;
  return found;
}

// Passes when the listed `program` is on PATH; otherwise fails naming its Debian package.
// Use: ASSERT_TRUE(testtool::RequireTool("convert")).
inline ::testing::AssertionResult RequireTool(const std::string& program) {
  const char* package = PackageOf(program);
  if (!package) return ::testing::AssertionFailure() << program << " is not in testtool::kTools: list it with its Debian package";
  if (OnPath(program)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << program << " is missing: install the Debian package " << package
                                       << " (bash scripts/deps.sh installs every package the tests need)";
}

// The mode column of `convert -list format` for the coder ("rw+", "r--" …), empty when
// ImageMagick has no such coder.
inline std::string MagickCoderMode(const std::string& coder) {
  static std::mutex mutex;
  static std::map<std::string, std::string> modes;
  static bool listed = false;
  std::lock_guard<std::mutex> lock(mutex);
  if (!listed) {
    listed = true;
    if (FILE* p = popen("convert -list format 2>/dev/null", "r")) {
      char line[1024];
      while (std::fgets(line, sizeof line, p)) {
        std::istringstream words(line);
        std::string name, module, mode;
        if (!(words >> name >> module >> mode) || mode.size() != 3) continue;
        if (!name.empty() && name.back() == '*') name.pop_back();
        modes[name] = mode;
      }
      pclose(p);
    }
  }
  const auto it = modes.find(coder);
  return it == modes.end() ? std::string() : it->second;
}

// Passes when ImageMagick's convert can read (use 'r') or write (use 'w') the listed `coder`;
// otherwise fails naming the Debian package of the program or of the coder's module.
inline ::testing::AssertionResult RequireMagickCoder(const std::string& coder, char use = 'r') {
  const ::testing::AssertionResult convert = RequireTool("convert");
  if (!convert) return convert;
  const char* package = PackageOf(coder, true);
  if (!package) return ::testing::AssertionFailure() << coder << " is not in testtool::kMagickCoders: list it with its Debian package";
  const std::string mode = MagickCoderMode(coder);
  if (!mode.empty() && mode[use == 'w' ? 1 : 0] == use) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "ImageMagick's " << coder << " coder is missing"
                                       << (mode.empty() ? "" : std::string(" or cannot ") + (use == 'w' ? "write" : "read"))
                                       << ": install the Debian package " << package
                                       << " (bash scripts/deps.sh installs every package the tests need)";
}

// The listed coders one convert command reads and writes, by the words after the program:
// a coder prefix ("rgba:out", "info:size") or a file's extension; the last file, and what
// follows -write, is written, the others are read. Each missing one fails the running test.
inline bool RequireMagickCodersOf(const std::vector<std::string>& words) {
  bool all = true;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string w = words[i];
    if (w.empty() || w[0] == '-') continue;
    const std::size_t bracket = w.find('[');
    if (bracket != std::string::npos) w.erase(bracket);
    std::string coder;
    const std::size_t colon = w.find(':');
    if (colon != std::string::npos && colon > 0) {
      coder = w.substr(0, colon);
    } else {
      const std::size_t dot = w.rfind('.'), slash = w.rfind('/');
      if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) continue;
      coder = w.substr(dot + 1);
    }
    for (char& c : coder) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!PackageOf(coder, true)) continue;
    const bool written = i + 1 == words.size() || (i > 0 && words[i - 1] == "-write");
    const ::testing::AssertionResult have = RequireMagickCoder(coder, written ? 'w' : 'r');
    if (!have) {
      ADD_FAILURE() << have.message();
      all = false;
    }
  }
  return all;
}

// Every listed program that `command` runs (a word in the place of a command: at the start,
// after a shell operator, or after variable assignments) and that is missing, and every listed
// ImageMagick coder a convert in it uses, each reported as a failure of the running test naming
// its package. True when none is missing.
inline bool RequireToolsOf(const std::string& command) {
  bool all = true;
  std::string word;
  bool commandPlace = true;
  bool inConvert = false;
  std::vector<std::string> convertWords;
  auto endCommand = [&] {
    if (inConvert && !RequireMagickCodersOf(convertWords)) all = false;
    inConvert = false;
    convertWords.clear();
  };
  bool redirectTarget = false;
  auto finish = [&](bool nextIsCommand) {
    if (!word.empty() && redirectTarget) {
      redirectTarget = false;
      word.clear();
    }
    if (!word.empty()) {
      const bool assignment = commandPlace && word.find('=') != std::string::npos && word[0] != '=';
      if (inConvert) convertWords.push_back(word);
      if (commandPlace && !assignment && PackageOf(word)) {
        const ::testing::AssertionResult have = RequireTool(word);
        if (!have) {
          ADD_FAILURE() << have.message();
          all = false;
        }
        inConvert = word == "convert";
      }
      if (!assignment && word != "then" && word != "do" && word != "else" && word != "timeout" && word != "exec" &&
          word != "env" && word != "!")
        commandPlace = false;
      word.clear();
    }
    if (nextIsCommand) {
      endCommand();
      commandPlace = true;
    }
  };
  char quote = 0, previous = 0;
  for (char c : command) {
    if (quote) {
      if (c == quote) quote = 0;
      else word += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '>' || c == '<' || (c == '&' && (previous == '>' || previous == '<'))) {
      // A redirection: its file descriptor and its target are no words of the command.
      if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos) word.clear();
      finish(false);
      redirectTarget = true;
    } else if (c == ';' || c == '|' || c == '&' || c == '(' || c == ')' || c == '{' || c == '}' || c == '`' ||
               c == '\n') {
      redirectTarget = false;
      finish(true);
    } else if (c == ' ' || c == '\t') {
      finish(false);
    } else {
      word += c;
    }
    previous = c;
  }
  finish(true);
  return all;
}

// Runs `command` through the shell as std::system does (its output goes to the test's), after
// reporting the listed programs it runs that are missing; the status as std::system gives it.
inline int Shell(const std::string& command) {
  RequireToolsOf(command);
  return std::system(command.c_str());
}

// Standard output of `command`; `status` gets what pclose() reports, 0 when the program
// exited with 0. A listed outside program the command runs that is missing fails the test.
inline std::string Run(const std::string& command, int* status = nullptr) {
  RequireToolsOf(command);
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

}  // namespace testtool
