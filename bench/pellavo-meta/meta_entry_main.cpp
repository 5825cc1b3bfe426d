// pellavo-meta-entry ARCHIVE::INNER
//
// The metadata dialog's full read of an archive entry: the entry's bytes through the
// decoders' source reader over a pool of open archives, then the full read without a path,
// printed as pellavo-meta --full prints it (pellavo-meta hands such paths to this program, so
// that its own start does not load the decoders and the archive library).
// Exit status: 0 recognised, 1 not or unreadable, 2 usage.
#include <clocale>
#include <cstdio>
#include <string>

#include "bench/pellavo-meta/meta_print.h"
#include "core/archive/archive_pool.h"
#include "core/base/perf_log.h"
#include "core/decode/source.h"
#include "platform/text/text.h"
#include "viewer/engine/archive_pool_access.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/metadata_parse.h"

using metadata::MetaDump;

namespace {

constexpr std::uint64_t kFullLimit = 64u << 20;

bool ReadEntry(const std::wstring& path, MetaDump& dump) {
  vrellarc::ArchivePool pool(1);
  engine::PooledArchiveAccess access(pool);
  vrellcore::ArchiveSource source;
  source.pool = &access;
  vrellcore::SharedBytes bytes;
  const bool read = vrellcore::ReadSourceBytes(path, -1, bytes, nullptr, nullptr, nullptr, &source) && bytes.data &&
                    bytes.size <= kFullLimit;
  const bool ok =
      read && metadata::ReadFullMetadata(bytes.data.get(), static_cast<std::size_t>(bytes.size), std::wstring(), dump);
  bytes = vrellcore::SharedBytes();
  pool.DrainAll();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  if (argc != 2 || std::string(argv[1]).find("::") == std::string::npos) {
    std::fprintf(stderr, "usage: pellavo-meta-entry ARCHIVE::INNER\n");
    return 2;
  }
  perf::BeginSession();
  MetaDump dump;
  const bool ok = ReadEntry(plat::PathFromOs(argv[1]), dump);
  metaprint::PrintDump(stdout, dump);
  std::fflush(stdout);
  perf::EndSession();
  return ok ? 0 : 1;
}
