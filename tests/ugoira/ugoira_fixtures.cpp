/*
 * Builds test inputs in memory: ZIP archives written field by field, solid JPEGs encoded through
 * libjpeg-turbo, and byte copies behind a shared pointer. Zip appends each local header and its
 * data to one buffer while collecting the matching central directory records in a second, then
 * joins the two and closes with the end record. The little-endian writers and the raw deflate step
 * serve Zip alone, and no state is kept between calls.
 */
#include "tests/ugoira/ugoira_fixtures.h"

#include <turbojpeg.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace ugoirafix {

namespace {

void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Window bits of -15 give a bare deflate stream without zlib header or trailer, the form ZIP
// method 8 holds. The buffer is sized from deflateBound so that one Z_FINISH call can take the
// whole input, then cut to total_out.
Bytes RawDeflate(const Bytes& data) {
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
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

}  // namespace

Bytes Zip(const std::vector<Entry>& entries) {
  Bytes out, central;
  for (const Entry& e : entries) {
    // A non-zero listedSize selects method 8 and is written as the uncompressed size whatever the
    // data holds, so four bytes can be listed as 256 MiB. The CRC and packed size still describe
    // the real bytes.
    const bool deflated = e.listedSize != 0;
    const Bytes packed = deflated ? RawDeflate(e.data) : e.data;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, e.data.data(), static_cast<uInt>(e.data.size())));
    const uint32_t size = deflated ? static_cast<uint32_t>(e.listedSize) : static_cast<uint32_t>(e.data.size());
    // Bit 0 only claims encryption; the data itself is written unencrypted.
    const uint32_t flags = 0x0800u | (e.encrypted ? 1u : 0u);
    // Taken before the local header is appended, because the central record must point at that
    // header's first byte.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    auto common = [&](Bytes& b) {
      Put16(b, 20);
      Put16(b, flags);
      Put16(b, deflated ? 8 : 0);
      Put16(b, 0);
      Put16(b, 0x21);
      Put32(b, crc);
      Put32(b, static_cast<uint32_t>(packed.size()));
      Put32(b, size);
      Put16(b, static_cast<uint32_t>(e.name.size()));
      Put16(b, 0);
    };
    Put32(out, 0x04034b50);
    common(out);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), packed.begin(), packed.end());

    Put32(central, 0x02014b50);
    Put16(central, 20);
    common(central);
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, 0);  // external attributes
    Put32(central, offset);
    central.insert(central.end(), e.name.begin(), e.name.end());
  }
  const uint32_t cdOffset = static_cast<uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, cdOffset);
  Put16(out, 0);
  return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes SolidJpeg(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = r;
    rgb[i + 1] = g;
    rgb[i + 2] = b;
  }
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(tj, rgb.data(), int(w), 0, int(h), TJPF_RGB, &jpeg, &size, TJSAMP_444, 95, 0);
  Bytes out;
  if (rc == 0) out.assign(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(tj);
  // Thrown after both releases, so a failed encode leaks neither the buffer nor the handle.
  if (out.empty()) throw std::runtime_error("jpeg encode failed");
  return out;
}

std::shared_ptr<const uint8_t[]> Share(const Bytes& b) {
  // Empty input gets a one-byte allocation and skips the copy, whose source pointer could then be
  // null.
  std::shared_ptr<uint8_t[]> p(new uint8_t[b.empty() ? 1 : b.size()]);
  if (!b.empty()) std::memcpy(p.get(), b.data(), b.size());
  return p;
}

bool PixelNear(const uint8_t* px, uint32_t stride, uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b,
               int tolerance) {
  const uint8_t* p = px + size_t(y) * stride + size_t(x) * 4;
  // Alpha must be exactly 255; the tolerance covers only the colours.
  return std::abs(p[0] - b) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - r) <= tolerance &&
         p[3] == 255;
}

}  // namespace ugoirafix
