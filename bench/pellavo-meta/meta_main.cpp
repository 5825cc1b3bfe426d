// pellavo-meta --tiff FILE | --xmp FILE | --icc FILE | --fileinfo PATH [--hint N] | --comment FILE
//              | {--chunk TYPE FILE | --gen KEY FILE}... [--repeat N]
// pellavo-meta FILE [--head N] [--no-path] | --full FILE [--no-path] | --date FILE
//
// FILE alone is the engine's read: the file rows, then the first 256 KiB (or N bytes) through
// the container dispatch, ISO-BMFF and WebP with the path for what lies beyond the head
// (--no-path: the head alone). --full is the metadata dialog's read of the whole file (at
// most 64 MiB; an "archive::inner" entry through the decoders' source reader, without a
// path, by pellavo-meta-entry beside this program); --date the date sort's read, printing
// "date=YYYY-MM-DD HH:MM:SS" or "date=none".
// With PELLAVO_PERFLOG=1 the run's log lines go to perf.log.
//
// Runs one metadata reader over a file as the viewer does and prints what it found:
// "info.NAME=VALUE" per non-empty member of the record (flags as "=1", settings as
// "info.sdParam=NAME\tVALUE"), then for the readers with a dump one line per tag row, XMP
// property, ICC row and text block, and last "dump tags= xmp= ... ok=". --tiff reads the
// whole file as one EXIF TIFF block, --xmp as one XMP packet, --icc as one ICC profile;
// --fileinfo fills the file rows of PATH (a file or "archive::inner") with the size hint N;
// --comment takes the file's text as the user comment of a JPEG, WebP or RAF read and runs
// the comment post-step (the plain-text generation form). --chunk offers the file's bytes as
// the data of a PNG chunk of TYPE (tEXt, zTXt, iTXt), --gen offers KEY, a zero byte and the
// file as a tEXt; the chunks go to the generation sources in argument order, which are then
// resolved with a dump (its text rows are the raw sources).
// --repeat N runs the reader N times and prints "# read %.2f us" (the mean) last.
// Exit status: 0 recognised, 1 not, 2 usage.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/pellavo-meta/meta_file.h"
#include "bench/pellavo-meta/meta_print.h"
#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/metadata_parse.h"
#include "viewer/metadata/read/icc_summary.h"
#include "viewer/metadata/read/meta_text.h"
#include "viewer/metadata/read/sd_sources.h"
#include "viewer/metadata/read/tiff_reader.h"
#include "viewer/metadata/read/xmp_reader.h"

using metadata::ExifInfo;
using metadata::MetaDump;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: pellavo-meta --tiff FILE | --xmp FILE | --icc FILE | --fileinfo PATH [--hint N] | --comment FILE\n"
               "                    | {--chunk TYPE FILE | --gen KEY FILE}... [--repeat N]\n"
               "       pellavo-meta FILE [--head N] [--no-path] | --full FILE [--no-path] | --date FILE\n");
  return 2;
}

bool ReadWhole(const char* path, std::vector<std::uint8_t>& out) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (ok && done < out.size()) {
      const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
      if (n <= 0) ok = false;
      else done += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

bool ParseCount(const char* text, unsigned long long* out) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (!end || *end || end == text) return false;
  *out = v;
  return true;
}

// One chunk of the --chunk and --gen modes: its type and its data.
struct Chunk {
  std::uint8_t type[4];
  std::vector<std::uint8_t> data;
};

// The viewer's own reads of a file; the log session is open while they run.
int RunFileMode(const std::string& mode, const std::string& target, unsigned long long head, bool withPath,
                unsigned long long repeat) {
  if (mode == "full" && target.find("::") != std::string::npos) {
    // An archive entry: read by pellavo-meta-entry beside this program.
    if (repeat) return Usage();
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string helper = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
    helper = helper.substr(0, helper.rfind('/') + 1) + "pellavo-meta-entry";
    std::fflush(stdout);
    ::execl(helper.c_str(), helper.c_str(), target.c_str(), static_cast<char*>(nullptr));
    std::fprintf(stderr, "pellavo-meta: cannot run %s\n", helper.c_str());
    return 1;
  }
  // The log session opens only when PELLAVO_PERFLOG decides it; the saved setting is not read.
  bool logOn = false;
  const bool logged = perf::ReadPerfLogEnv(&logOn) && logOn;
  if (logged) perf::BeginSessionWith(true);
  const std::wstring path = plat::PathFromOs(target);
  ExifInfo info;
  MetaDump dump;
  std::string date;
  bool recognised = false;
  const auto start = std::chrono::steady_clock::now();
  const unsigned long long runs = repeat ? repeat : 1;
  for (unsigned long long k = 0; k < runs; ++k) {
    if (mode == "file") {
      info = ExifInfo();
      recognised = metafile::ReadSummary(path, static_cast<std::size_t>(head), withPath, info);
    } else if (mode == "full") {
      dump.Clear();
      recognised = metafile::ReadFull(path, withPath, dump);
    } else {
      date = metafile::DateLine(path);
      recognised = date != "date=none";
    }
  }
  const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                    static_cast<double>(runs);
  if (mode == "file") metaprint::PrintInfo(stdout, info);
  if (mode == "full") metaprint::PrintDump(stdout, dump);
  if (mode == "date") std::fprintf(stdout, "%s\n", date.c_str());
  if (repeat) {
    char number[64];
    const auto r = std::to_chars(number, number + sizeof number, us, std::chars_format::fixed, 2);
    std::fprintf(stdout, "# read %.*s us\n", static_cast<int>(r.ptr - number), number);
  }
  std::fflush(stdout);
  if (logged) perf::EndSession();
  return recognised ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // As the viewer's toolkit does at its start: the number texts must not follow it.
  std::setlocale(LC_ALL, "");
  std::string mode, target;
  unsigned long long hint = 0, repeat = 0, head = 262144;
  bool headGiven = false, noPath = false;
  std::vector<Chunk> chunks;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--chunk" || a == "--gen") && i + 2 < argc && (mode.empty() || mode == "png")) {
      mode = "png";
      const std::string first = argv[++i];
      const char* file = argv[++i];
      Chunk c{};
      std::vector<std::uint8_t> bytes;
      if (a == "--chunk") {
        if (first.size() != 4) return Usage();
        std::memcpy(c.type, first.data(), 4);
      } else {
        std::memcpy(c.type, "tEXt", 4);
        c.data.assign(first.begin(), first.end());
        c.data.push_back(0);
      }
      if (!ReadWhole(file, bytes)) {
        std::fprintf(stderr, "pellavo-meta: cannot read %s\n", file);
        return 1;
      }
      c.data.insert(c.data.end(), bytes.begin(), bytes.end());
      chunks.push_back(std::move(c));
    } else if ((a == "--tiff" || a == "--xmp" || a == "--icc" || a == "--fileinfo" || a == "--comment" ||
                a == "--full" || a == "--date") &&
               i + 1 < argc && mode.empty()) {
      mode = a.substr(2);
      target = argv[++i];
    } else if (a == "--hint" && i + 1 < argc) {
      if (!ParseCount(argv[++i], &hint)) return Usage();
    } else if (a == "--head" && i + 1 < argc) {
      if (!ParseCount(argv[++i], &head) || head == 0) return Usage();
      headGiven = true;
    } else if (a == "--no-path") {
      noPath = true;
    } else if (a.rfind("--", 0) != 0 && mode.empty()) {
      mode = "file";
      target = a;
    } else if (a == "--repeat" && i + 1 < argc) {
      if (!ParseCount(argv[++i], &repeat) || repeat == 0) return Usage();
    } else {
      return Usage();
    }
  }
  if (mode.empty() || (hint && mode != "fileinfo") || (headGiven && mode != "file") ||
      (noPath && mode != "file" && mode != "full"))
    return Usage();
  if (mode == "file" || mode == "full" || mode == "date") return RunFileMode(mode, target, head, !noPath, repeat);

  std::vector<std::uint8_t> bytes;
  if (mode != "fileinfo" && mode != "png" && !ReadWhole(target.c_str(), bytes)) {
    std::fprintf(stderr, "pellavo-meta: cannot read %s\n", target.c_str());
    return 1;
  }
  const std::wstring widePath = plat::PathFromOs(target);
  ExifInfo info;
  MetaDump dump;
  bool recognised = false;
  auto run = [&] {
    info = ExifInfo();
    dump.Clear();
    if (mode == "tiff") {
      recognised = metadata::ParseExifTiff(bytes.data(), bytes.size(), info, &dump);
      dump.ok = recognised;
    } else if (mode == "xmp") {
      metadata::ParseXmpPacket(bytes.data(), bytes.size(), dump);
      recognised = dump.xmpSeen;
    } else if (mode == "icc") {
      metadata::ParseIccProfile(bytes.data(), bytes.size(), dump);
      recognised = dump.iccSeen;
    } else if (mode == "png") {
      metadata::SdSources sources;
      for (const Chunk& c : chunks) sources.TakePngText(c.type, c.data.data(), c.data.size());
      sources.Resolve(info, &dump);
      recognised = info.hasSd;
    } else if (mode == "comment") {
      info.userComment = metadata::TextFromBytes(bytes.data(), bytes.size());
      info.ResolveSdComment();
      recognised = info.hasSd;
    } else {
      metadata::FillFileInfo(widePath, hint, info);
      recognised = !info.fileName.empty();
    }
  };
  const auto start = std::chrono::steady_clock::now();
  const unsigned long long runs = repeat ? repeat : 1;
  for (unsigned long long k = 0; k < runs; ++k) run();
  const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                    static_cast<double>(runs);
  metaprint::PrintInfo(stdout, info);
  if (mode != "fileinfo" && mode != "comment") metaprint::PrintDump(stdout, dump);
  if (repeat) {
    char number[64];
    const auto r = std::to_chars(number, number + sizeof number, us, std::chars_format::fixed, 2);
    std::fprintf(stdout, "# read %.*s us\n", static_cast<int>(r.ptr - number), number);
  }
  return recognised ? 0 : 1;
}
