// libFuzzer target over the viewer's own archive readers: the ALZ and EGG backends, the
// ALZ library-safety check and the ZIP entry-head reader. Built by
// bench/archive_heads/fuzz_viewer_readers.sh, never by the unit tests.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/archive/archive.h"
#include "core/archive/native_backends.h"
#include "core/archive/positional_file.h"
#include "core/archive/zip_head_reader.h"
#include "platform/text/text.h"

namespace {

// The process id keeps parallel fuzzing processes off each other's file, and the static makes each
// input overwrite the same one.
std::string FilePath() {
  static const std::string p = [] {
    const char* dir = std::getenv("FUZZ_WORK_DIR");
    return std::string(dir ? dir : "/tmp") + "/viewer-readers-" + std::to_string(getpid()) + ".bin";
  }();
  return p;
}

// Extraction results are ignored, since only a crash or sanitizer report counts. The cap of 64
// keeps an input that lists many entries from slowing the run.
template <class Backend>
void Exercise(const std::wstring& path) {
  Backend b;
  if (b.Open(path, nullptr, nullptr) != vrellarc::ArchiveResult::Ok) return;
  for (size_t i = 0; i < b.ItemCount() && i < 64; ++i) {
    vrellarc::Buffer out;
    b.Extract(b.Item(i)->index, out, nullptr);
  }
}

}  // namespace

// The memory check runs first, so it sees the input even when the file cannot be written. The file
// must be closed before the readers open it, or buffered bytes could be missing. The size passed
// to ReadHead comes from the input's own entry table.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  vrellarc::detail::IsAlzSafeForLibrary(data, size);
  FILE* f = std::fopen(FilePath().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const std::wstring path = plat::PathFromOs(FilePath());
  {
    vrellarc::detail::PositionalFile pf;
    if (pf.Open(path)) vrellarc::detail::IsAlzSafeForLibrary(pf);
  }
  Exercise<vrellarc::detail::AlzBackend>(path);
  Exercise<vrellarc::detail::EggBackend>(path);
  if (auto reader = vrellarc::detail::ZipHeadReader::Create(path)) {
    for (size_t i = 0; i < reader->EntryCount() && i < 64; ++i) {
      vrellarc::Buffer out;
      reader->ReadHead(static_cast<std::uint32_t>(i), reader->Entries()[i].uncompressedSize, L"", 4096, out);
    }
  }
  return 0;
}
