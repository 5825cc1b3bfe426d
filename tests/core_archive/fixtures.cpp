/*
 * Builds inputs for the archive tests: ZIPs come from the zip tool run through a shell, while ALZ
 * and EGG images grow byte by byte in memory through Put and PutText. RawDeflate and Pattern
 * supply payloads that callers place in records, and WriteFile puts a finished image on disk. The
 * builders do not check their input, and the override fields let a caller write sizes or flags
 * that disagree with the data. A failed write or zip run throws, while Run only returns false.
 */
#include "tests/core_archive/fixtures.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/text/text.h"
#include "tests/support/tool_run.h"

namespace fixtures {
namespace {

// Least significant byte first: Put(b, 0x0A, 4) appends 0A 00 00 00. Bytes above `width` are
// dropped, and `width` must not exceed 8, since a shift by 64 is undefined.
void Put(Bytes& b, std::uint64_t v, unsigned width) {
  for (unsigned i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// For "/a/b/c.txt" this makes "/a", then "/a/b". Results are ignored because a parent often exists
// already; a missing one surfaces when the file is opened.
void MakeParents(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0755);
  }
}

}  // namespace

void WriteFile(const std::string& path, const Bytes& bytes) {
  MakeParents(path);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, const std::string& text) { WriteFile(path, Bytes(text.begin(), text.end())); }

Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool Run(const std::string& dir, const std::string& command) {
  const std::string line = "cd '" + dir + "' && " + command + " >/dev/null 2>&1";
  return testtool::Shell(line) == 0;
}

// `dir` must be absolute, because Run changes into the source folder before zip resolves `out`.
// Names are single-quoted, so none may contain a quote.
std::string MakeZip(const std::string& dir, const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& files, const std::string& options) {
  const std::string src = dir + "/src-" + name;
  std::string list;
  for (const auto& [rel, content] : files) {
    WriteFile(src + "/" + rel, content);
    list += " '" + rel + "'";
  }
  const std::string out = dir + "/" + name;
  if (!Run(src, "zip -X -q " + options + " '" + out + "'" + list)) throw std::runtime_error("zip failed");
  return out;
}

std::wstring Wide(const std::string& utf8) { return plat::Utf8ToWide(utf8); }

Bytes RawDeflate(const Bytes& data) {
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  // Negative window bits give raw deflate without a zlib header.
  deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&zs, data.size()) + 16);
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

Bytes Pattern(size_t n, unsigned seed) {
  Bytes b(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    b[i] = static_cast<std::uint8_t>((x >> 16) & 0x3F);  // compressible, not trivial
  }
  return b;
}

Bytes AlzFileRecord(const AlzRecord& r) {
  Bytes b;
  PutText(b, "BLZ");
  b.push_back(1);
  Put(b, r.name.size(), 2);
  b.push_back(r.directory ? 0x10 : 0x20);
  Put(b, 0, 4);  // DOS time
  // Width 4 gives 0x40, or 0x41 when encrypted.
  const std::uint8_t descriptor =
      r.descriptorOverride ? r.descriptorOverride
                           : static_cast<std::uint8_t>((r.width << 4) | (r.encrypted ? 1 : 0));
  b.push_back(descriptor);
  b.push_back(0);
  // Taken from the final descriptor, not r.width, so an override of 0x30 writes three-byte sizes.
  const unsigned w = descriptor >> 4;
  if (w != 0) {
    b.push_back(r.method);
    b.push_back(0);
    Put(b, 0, 4);  // CRC
    Put(b, r.storedSizeOverride ? r.storedSizeOverride : r.packed.size(), w);
    Put(b, r.unpackedSize, w);
  }
  PutText(b, r.name);
  if (descriptor & 1) b.insert(b.end(), 12, 0xEE);
  b.insert(b.end(), r.packed.begin(), r.packed.end());
  return b;
}

Bytes BuildAlz(const std::vector<AlzRecord>& records, bool endMarker) {
  Bytes b;
  PutText(b, "ALZ");
  b.push_back(1);
  Put(b, 0x0A, 4);
  for (const AlzRecord& r : records) {
    const Bytes rec = AlzFileRecord(r);
    b.insert(b.end(), rec.begin(), rec.end());
  }
  if (endMarker) {
    PutText(b, "CLZ");
    b.push_back(1);
    Put(b, 0, 8);
    PutText(b, "CLZ");
    b.push_back(2);
  }
  return b;
}

Bytes BuildEgg(const std::vector<EggFile>& files) {
  Bytes b;
  Put(b, 0x41474745, 4);
  Put(b, 0x0100, 2);
  Put(b, 0x12345678, 4);
  Put(b, 0, 4);
  Put(b, 0x08E28222, 4);  // end of the archive header's extra fields
  std::uint32_t id = 0;
  for (const EggFile& f : files) {
    Put(b, 0x0A8590E3, 4);
    Put(b, ++id, 4);
    std::uint64_t total = 0;
    for (const auto& blk : f.blocks) total += blk.second;
    Put(b, total, 8);
    Put(b, 0x0A8591AC, 4);
    b.push_back(0);
    // The name is cut or padded to the declared length, so the fields after it stay aligned:
    // "x.jpg" with 4096 gains 4091 'n's.
    const size_t nameLen = f.nameLengthOverride ? f.nameLengthOverride : f.name.size();
    Put(b, nameLen, 2);
    std::string name = f.name;
    name.resize(nameLen, 'n');
    PutText(b, name);
    if (f.encrypted) {
      Put(b, 0x08D1470F, 4);
      b.push_back(0);
      // One method byte plus 12 filler bytes.
      Put(b, 13, 2);
      b.push_back(0);  // ZIP 2.0 encryption
      b.insert(b.end(), 12, 0xAB);
    }
    Put(b, 0x08E28222, 4);
    for (const auto& [packed, unpacked] : f.blocks) {
      Put(b, 0x02B50C13, 4);
      b.push_back(f.method);
      b.push_back(0);
      Put(b, unpacked, 4);
      Put(b, packed.size(), 4);
      Put(b, 0, 4);  // CRC
      Put(b, 0x08E28222, 4);
      b.insert(b.end(), packed.begin(), packed.end());
    }
  }
  Put(b, 0x08E28222, 4);
  return b;
}

}  // namespace fixtures
