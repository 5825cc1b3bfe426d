// vzl_readers_bench alz OUT MIB      an ALZ of MIB MiB of deflated entries (16 MiB each)
// vzl_readers_bench asar OUT MIB     an ASAR of MIB MiB of files (8 MiB each)
// vzl_readers_bench azo MIB          AZO decode MB/s beside zlib inflate of the same data
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/readers/azo_stream.h"
#include "bench/support/archive_content.h"
#include "tests/archive/azo_encoder.h"
#include "tests/archive/reader_fixtures.h"

namespace {

using benchsupport::ArchiveContent;

double Seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// Builds and writes one entry at a time, so memory holds a single 16 MiB entry and not the whole
// archive. Only the first call passes true as BuildAlz's second argument; the later pieces are
// appended to the same file.
int MakeAlz(const char* out, size_t mib) {
  FILE* f = std::fopen(out, "wb");
  if (!f) return 1;
  // Rounds up to whole entries: 20 MiB gives i = 0 and 1, so two entries and 32 MiB of content.
  for (size_t i = 0; i * 16 < mib; ++i) {
    readertest::AlzEntry e{"pages\\p" + std::to_string(i) + ".bin",
                           ArchiveContent(16u << 20, static_cast<uint32_t>(i)), 2};
    const std::string bytes = readertest::BuildAlz({e}, i == 0);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
  }
  // The end records other readers look for.
  const std::string end = std::string("CLZ\x01", 4) + std::string(8, '\0') + std::string("CLZ\x02", 4);
  std::fwrite(end.data(), 1, end.size(), f);
  // Buffered data may only reach the disk on closing, so the result of fclose decides the exit
  // status.
  return std::fclose(f) == 0 ? 0 : 1;
}

int MakeAsar(const char* out, size_t mib) {
  std::string json = "{\"files\":{\"pages\":{\"files\":{";
  // Rounds down, unlike MakeAlz: 20 MiB gives two files, 16 MiB in all.
  const size_t count = mib / 8;
  std::string data;
  for (size_t i = 0; i < count; ++i) {
    // Offsets count from the start of the file data, so p1 begins at 8388608. The size is a JSON
    // number, but the offset is written as a string.
    json += (i ? "," : "") + std::string("\"p") + std::to_string(i) + ".bin\":{\"size\":" + std::to_string(8u << 20) +
            ",\"offset\":\"" + std::to_string(i * (8u << 20)) + "\"}";
  }
  json += "}}}}";
  FILE* f = std::fopen(out, "wb");
  if (!f) return 1;
  // The header is built with no data behind it. The loop below must then append the files in the
  // same order and size as the JSON lists them, or the offsets point at the wrong bytes.
  const std::string head = readertest::BuildAsar(json, "");
  std::fwrite(head.data(), 1, head.size(), f);
  for (size_t i = 0; i < count; ++i) {
    const std::string part = ArchiveContent(8u << 20, static_cast<uint32_t>(i));
    std::fwrite(part.data(), 1, part.size(), f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

int Azo(size_t mib) {
  const std::string data = ArchiveContent(mib << 20, 7);
  const std::string stream = azotest::EncodeStream(data, 1u << 20);
  std::vector<uint8_t> out(data.size());
  auto t = std::chrono::steady_clock::now();
  VrellZip::AzoStream s;
  const uint8_t* in = reinterpret_cast<const uint8_t*>(stream.data());
  uint32_t inLen = static_cast<uint32_t>(stream.size());
  uint8_t* o = out.data();
  // Lengths are 32-bit here, so MIB has to stay below 4096.
  uint32_t outLen = static_cast<uint32_t>(out.size());
  const int r = s.Decompress(in, inLen, o, outLen);
  const double azo = Seconds(t);
  // A speed is printed only when the decoder returned 1 and gave back the same bytes.
  if (r != 1 || std::memcmp(out.data(), data.data(), data.size()) != 0) {
    std::fprintf(stderr, "AZO round trip failed (%d)\n", r);
    return 1;
  }
  // Compressed before the clock restarts, so the zlib figure covers inflating alone.
  const std::string deflated = readertest::RawDeflate(data);
  t = std::chrono::steady_clock::now();
  z_stream z {};
  // Negative window bits select raw deflate with a 32 KiB window and no zlib header or checksum,
  // to match what RawDeflate produces.
  inflateInit2(&z, -15);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  z.avail_in = static_cast<uInt>(deflated.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // One call is enough because the whole input is present and the output buffer has the full
  // decoded size.
  inflate(&z, Z_FINISH);
  inflateEnd(&z);
  const double zlib = Seconds(t);
  // Megabytes of 10^6 bytes, not MiB: 16 MiB counts as about 16.8 MB. Both speeds are based on the
  // decoded size.
  const double mb = static_cast<double>(data.size()) / 1e6;
  std::printf("AZO decode: %.1f MB/s (%zu -> %zu bytes); zlib inflate of the same data: %.1f MB/s (%zu bytes)\n",
              mb / azo, stream.size(), data.size(), mb / zlib, deflated.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && !std::strcmp(argv[1], "alz")) return MakeAlz(argv[2], std::strtoul(argv[3], nullptr, 10));
  if (argc == 4 && !std::strcmp(argv[1], "asar")) return MakeAsar(argv[2], std::strtoul(argv[3], nullptr, 10));
  if (argc == 3 && !std::strcmp(argv[1], "azo")) return Azo(std::strtoul(argv[2], nullptr, 10));
  std::fprintf(stderr, "usage: vzl_readers_bench alz|asar OUT MIB | azo MIB\n");
  return 2;
}
