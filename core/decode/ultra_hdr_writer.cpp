// The synthetic Ultra HDR test file: a grey ramp (512 x 512 unless asked) whose HDR intent
// reaches 4.0 in the top half and 1.0 in the bottom half, written as an sRGB SDR JPEG with a full-size
// gain-map JPEG, hdrgm XMP on both images and an MPF index, by our own encoder over
// TurboJPEG.
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/hdr_tonemap.h"
#include "core/decode/gainmap_jpeg.h"
#include "platform/text/text.h"

namespace vrellcore {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSide = 512;  // the test file's default side
// Equals the OffsetSDR and OffsetHDR of 0.015625 in the XMP below, so the two must change
// together. It keeps the ratio and its log2 finite where the base is black.
constexpr float kOffset = 1.0f / 64;
// Also written as GainMapMax and HDRCapacityMax in the XMP below; a different value here would
// make a reader scale the map wrongly.
constexpr float kGainMax = 2.0f;  // log2 of the largest gain

void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
void Put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

float SrgbToLinear(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }
float LinearToSrgb(float v) { return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f; }

// The HDR intent: a half-float ramp (nearest half, ties to even), as the reader's light.
float Intent(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  // A one-pixel-wide image has no ramp to span, so it takes 0 instead of dividing by zero.
  const float ramp = width > 1 ? float(x) / float(width - 1) : 0.0f;
  const float v = y < height / 2 ? ramp * 4.0f : ramp;
  return HalfToFloatTable()[FloatToHalf(v)];
}

// The length field counts its own two bytes but not the marker, so a payload may hold at most
// 65533 bytes to fit 16 bits.
Bytes Segment(uint8_t marker, const Bytes& payload) {
  Bytes s = {0xFF, marker};
  Put16(s, uint32_t(payload.size() + 2));
  s.insert(s.end(), payload.begin(), payload.end());
  return s;
}

Bytes Xmp(const std::string& packet) {
  static const char id[] = "http://ns.adobe.com/xap/1.0/";
  // sizeof takes in the terminating zero, which is part of the XMP identifier and separates it
  // from the packet.
  Bytes p(id, id + sizeof(id));
  p.insert(p.end(), packet.begin(), packet.end());
  return Segment(0xE1, p);
}

bool Compress(tjhandle tj, const uint8_t* px, uint32_t width, uint32_t height, int pitch, int pf, int samp,
              Bytes& out) {
  // A null buffer with size 0 makes TurboJPEG allocate the output itself, so it has to go back
  // through tjFree on success and on failure.
  unsigned char* buf = nullptr;
  unsigned long n = 0;
  if (tjCompress2(tj, px, static_cast<int>(width), pitch, static_cast<int>(height), pf, &buf, &n, samp, 95, 0) != 0) {
    perf::Log("hdr", "uhdr synth encode FAIL code=%d %s", tjGetErrorCode(tj), tjGetErrorStr2(tj));
    tjFree(buf);
    return false;
  }
  out.assign(buf, buf + n);
  tjFree(buf);
  return true;
}

}  // namespace

bool WriteUltraHdrTestImage(const std::wstring& path) { return WriteUltraHdrTestImage(path, kSide, kSide); }

// Works in dependency order: both pixel planes, both JPEGs, the complete gain-map file, the
// primary XMP that states that file's length, then the MPF index that needs every size before it.
// False means a refused size, a failed encode or a failed write.
bool WriteUltraHdrTestImage(const std::wstring& path, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > 16384 || height > 16384) return false;
  const double t0 = perf::NowMs();
  tjhandle tj = tjInitCompress();
  if (!tj) return false;
  Bytes sdrJpeg, gainJpeg;
  bool ok = false;
  // The pixel planes can be large, so an allocation failure is caught here and the compressor
  // handle is still destroyed below.
  try {
    Bytes sdr(size_t(width) * height * 3), gain(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const float hdr = Intent(x, y, width, height);
        const uint8_t code = uint8_t(std::lround(LinearToSrgb(std::min(hdr, 1.0f)) * 255.0f));
        uint8_t* p = &sdr[(size_t(y) * width + x) * 3];
        p[0] = p[1] = p[2] = code;
        // The base is taken back from the 8-bit code, as a reader will see it, so the gain also
        // makes up for the rounding of the SDR image.
        const float base = SrgbToLinear(code / 255.0f);
        // At the bright end of the top half hdr is 4 and base is 1: log2(4.015625 / 1.015625) is
        // about 1.983, halved to 0.992, stored as 253. Where the code was rounded up, the log goes
        // slightly negative and the clamp stores 0.
        const float g = std::log2((hdr + kOffset) / (base + kOffset)) / kGainMax;
        gain[size_t(y) * width + x] = uint8_t(std::lround(std::clamp(g, 0.0f, 1.0f) * 255.0f));
      }
    ok = Compress(tj, sdr.data(), width, height, static_cast<int>(width * 3), TJPF_RGB, TJSAMP_420, sdrJpeg) &&
         Compress(tj, gain.data(), width, height, static_cast<int>(width), TJPF_GRAY, TJSAMP_GRAY, gainJpeg);
  } catch (...) {
    ok = false;
  }
  tjDestroy(tj);
  if (!ok) return false;

  // Gamma is 1 because the map stores the scaled log2 gain with no exponent applied.
  const std::string params =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description xmlns:hdrgm=\"http://ns.adobe.com/hdr-gain-map/1.0/\" hdrgm:Version=\"1.0\" "
      "hdrgm:GainMapMin=\"0\" hdrgm:GainMapMax=\"2\" hdrgm:Gamma=\"1\" hdrgm:OffsetSDR=\"0.015625\" "
      "hdrgm:OffsetHDR=\"0.015625\" hdrgm:HDRCapacityMin=\"0\" hdrgm:HDRCapacityMax=\"2\" "
      "hdrgm:BaseRenditionIsHDR=\"False\"/></rdf:RDF></x:xmpmeta>";
  // A new start marker and the XMP segment come first, then the encoder's output without its own
  // two-byte start marker, so the file has just one.
  Bytes gainFile = {0xFF, 0xD8};
  const Bytes gx = Xmp(params);
  gainFile.insert(gainFile.end(), gx.begin(), gx.end());
  gainFile.insert(gainFile.end(), gainJpeg.begin() + 2, gainJpeg.end());

  const std::string primaryXmp =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description xmlns:Container=\"http://ns.google.com/photos/1.0/container/\" "
      "xmlns:Item=\"http://ns.google.com/photos/1.0/container/item/\" "
      "xmlns:hdrgm=\"http://ns.adobe.com/hdr-gain-map/1.0/\" hdrgm:Version=\"1.0\"><Container:Directory><rdf:Seq>"
      "<rdf:li rdf:parseType=\"Resource\"><Container:Item Item:Semantic=\"Primary\" Item:Mime=\"image/jpeg\"/></rdf:li>"
      "<rdf:li rdf:parseType=\"Resource\"><Container:Item Item:Semantic=\"GainMap\" Item:Mime=\"image/jpeg\" "
      "Item:Length=\"" + std::to_string(gainFile.size()) + "\"/></rdf:li>"
      "</rdf:Seq></Container:Directory></rdf:Description></rdf:RDF></x:xmpmeta>";
  const Bytes px = Xmp(primaryXmp);
  // The MPF index: a big-endian TIFF of one IFD (version, image count, entries) and the two
  // 16-byte entries; offsets count from the TIFF header.
  auto mpf = [&](uint32_t primarySize, uint32_t tiffAt) {
    // Four identifier bytes, then the TIFF header at which offsets begin. Every field has a fixed
    // width, so the segment's size does not depend on the arguments.
    Bytes p = {'M', 'P', 'F', 0, 'M', 'M', 0, 42};
    Put32(p, 8);
    Put16(p, 3);
    Put16(p, 0xB000); Put16(p, 7); Put32(p, 4); p.insert(p.end(), {'0', '1', '0', '0'});
    Put16(p, 0xB001); Put16(p, 4); Put32(p, 1); Put32(p, 2);
    // The entries lie outside the IFD at offset 50: 8 bytes of header, 2 of count, three 12-byte
    // fields and 4 for the next-IFD link.
    Put16(p, 0xB002); Put16(p, 7); Put32(p, 32); Put32(p, 8 + 2 + 36 + 4);
    Put32(p, 0);
    Put32(p, 0x030000); Put32(p, primarySize); Put32(p, 0); Put32(p, 0);
    // The gain map starts right after the primary image, at file position primarySize; subtracting
    // tiffAt turns that into an offset from the TIFF header.
    Put32(p, 0); Put32(p, uint32_t(gainFile.size())); Put32(p, primarySize - tiffAt); Put32(p, 0);
    return Segment(0xE2, p);
  };
  // A trial build with zeros gives the segment's length, 90 bytes, which primarySize must include
  // before the real index can be built.
  const size_t mpfSize = mpf(0, 0).size();
  const uint32_t primarySize = uint32_t(2 + px.size() + mpfSize + sdrJpeg.size() - 2);
  // Skips the start marker, the XMP segment, the MPF segment's marker and length, and its four
  // identifier bytes.
  const uint32_t tiffAt = uint32_t(2 + px.size() + 4 + 4);
  Bytes file = {0xFF, 0xD8};
  file.insert(file.end(), px.begin(), px.end());
  const Bytes mp = mpf(primarySize, tiffAt);
  file.insert(file.end(), mp.begin(), mp.end());
  file.insert(file.end(), sdrJpeg.begin() + 2, sdrJpeg.end());
  file.insert(file.end(), gainFile.begin(), gainFile.end());

  // Written beside the target and renamed over it, so a failed write never leaves a cut file.
  const std::string target = plat::WideToUtf8(path);
  const std::string temp = target + ".part";
  // The exclusive mode below fails if the file exists, so a leftover from an interrupted run is
  // removed first.
  std::remove(temp.c_str());
  FILE* f = std::fopen(temp.c_str(), "wbx");
  if (!f) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // Closing flushes buffered data and can fail by itself, so it counts as part of the write. It
  // runs even after a short write, to release the handle.
  const bool closed = std::fclose(f) == 0;
  const bool done = written && closed && std::rename(temp.c_str(), target.c_str()) == 0;
  if (!done) std::remove(temp.c_str());
  perf::Log("hdr", "uhdr synth %ux%u -> %zuB ok=%d %.1fms -> %ls", width, height, file.size(), done ? 1 : 0,
            perf::NowMs() - t0, path.c_str());
  return done;
}

}  // namespace vrellcore
