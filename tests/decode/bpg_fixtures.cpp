/*
 * Builds BPG test files from raw sample planes. EncodeHevc writes the planes to a temporary
 * directory, runs the x265 program on them and returns the coded stream, or empty bytes on
 * failure. WriteBpg takes such streams, splits them into NAL units and writes the container around
 * them. For the container's short header it goes through CompactHeader, which unescapes the SPS,
 * reads it with Bits and writes the needed fields again with BitOut.
 */
#include "tests/decode/bpg_fixtures.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/decode/bpg_stream.h"

namespace bpgfix {

using vrellcore::BpgNal;
using vrellcore::SplitBpgNals;

bool HaveX265() { return std::system("command -v x265 >/dev/null 2>&1") == 0; }

// Each frame repeats the same planes, and --keyint 1 makes each one a key frame. The quality text
// goes into the command line as it stands, so it must hold x265 options.
Bytes EncodeHevc(const Planes& pl, int frames, bool hash, const std::string& quality) {
  // mkdtemp replaces the X characters in place, so this must be a writable array.
  char dir[] = "/tmp/pellavo-bpg-XXXXXX";
  if (!mkdtemp(dir)) return {};
  const std::string in = std::string(dir) + "/in.yuv", out = std::string(dir) + "/out.hevc";
  {
    // The stream lives in its own block so that it is flushed and closed before x265 opens the
    // file.
    std::ofstream f(in, std::ios::binary);
    for (int fr = 0; fr < frames; ++fr)
      for (int c = 0; c < (pl.chroma == 0 ? 1 : 3); ++c)
        for (uint16_t v : pl.p[c]) {
          // Samples deeper than 8 bits take two bytes, low byte first: 1000 is written as E8 03.
          if (pl.depth > 8) {
            f.put(static_cast<char>(v & 0xFF));
            f.put(static_cast<char>(v >> 8));
          } else {
            f.put(static_cast<char>(v));
          }
        }
  }
  const char* csp[] = {"i400", "i420", "i422", "i444"};
  // x265 3.5 can hang at exit (its input reader waits on a condition the encoder destroys),
  // so each run is bounded and a hung one is tried again.
  const std::string cmd = "timeout -k 5 120 x265 --log-level error --input " + in + " --input-res " + std::to_string(pl.w) + "x" +
                          std::to_string(pl.h) + " --fps 25 --input-csp " + csp[pl.chroma] +
                          " --input-depth " + std::to_string(pl.depth) + " --output-depth " +
                          std::to_string(pl.depth) + " --frames " + std::to_string(frames) +
                          " " + quality + " --no-wpp --qg-size 64 --no-weightp --keyint 1 --psy-rd 0 --output " + out +
                          (hash ? " --hash 1" : "") + " >/dev/null 2>&1";
  int rc = -1;
  // A run stopped by timeout returns a nonzero status, so it is repeated like any other failure,
  // up to three runs.
  for (int attempt = 0; attempt < 3 && rc != 0; ++attempt) rc = std::system(cmd.c_str());
  Bytes b;
  if (rc == 0) {
    std::ifstream f(out, std::ios::binary);
    b.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // Cleanup also runs after a failed encode, and the files go first because rmdir removes only an
  // empty directory.
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir);
  return b;
}

namespace {

// Reads from the highest bit of each byte down. It keeps a reference, so the byte vector must
// outlive the reader.
class Bits {
 public:
  explicit Bits(const Bytes& rbsp) : b_(rbsp) {}
  uint32_t U(uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i, ++p_) v = (v << 1) | ((b_[p_ >> 3] >> (7 - (p_ & 7))) & 1);
    return v;
  }
  // Exp-Golomb code: the loop counts zeros and consumes the 1 that ends them. The bits 00101 give
  // z = 2 and a suffix of 1, so 3 + 1 = 4.
  uint32_t Ue() {
    uint32_t z = 0;
    while (U(1) == 0) ++z;
    return (1u << z) - 1 + U(z);
  }

 private:
  const Bytes& b_;
  size_t p_ = 0;
};

// Skips the two-byte NAL header and drops the escape byte 3 after two zeros, so 00 00 03 01
// becomes 00 00 01. Without this the bit positions after an escape would be wrong.
Bytes Rbsp(const BpgNal& n) {
  Bytes out;
  uint32_t zeros = 0;
  for (uint64_t i = 2; i < n.size; ++i) {
    const uint8_t b = n.data[i];
    if (zeros >= 2 && b == 3) {
      zeros = 0;
      continue;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

class BitOut {
 public:
  void Put(uint32_t v, uint32_t n) {
    for (int i = static_cast<int>(n) - 1; i >= 0; --i) {
      if (bit_ == 0) bytes.push_back(0);
      if ((v >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> bit_);
      bit_ = (bit_ + 1) & 7;
    }
  }
  // Inverse of Bits::Ue: 4 becomes x = 5, so two zeros and then 101 are written.
  void Ue(uint32_t v) {
    const uint32_t x = v + 1;
    uint32_t n = 0;
    while ((x >> n) > 1) ++n;
    Put(0, n);
    Put(x, n + 1);
  }
  Bytes bytes;

 private:
  uint32_t bit_ = 0;
};

}  // namespace

// Writes 7-bit groups, highest first, with the top bit set on each byte but the last: 128 becomes
// 81 00. Zero still takes one byte.
void PutUe7(Bytes& out, uint32_t v) {
  uint8_t tmp[5];
  int n = 0;
  do {
    tmp[n++] = v & 0x7F;
    v >>= 7;
  } while (v);
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(tmp[i] | (i ? 0x80 : 0)));
}

namespace {

// The compact header of a stream, from the fields of its SPS.
Bytes CompactHeader(const std::vector<BpgNal>& nals) {
  for (const BpgNal& n : nals) {
    // NAL type 33 is the SPS; the first one found is used.
    if (((n.data[0] >> 1) & 63) != 33) continue;
    const Bytes rbsp = Rbsp(n);
    Bits r(rbsp);
    r.U(4 + 3 + 1);
    r.U(32);
    r.U(32);
    r.U(32);  // profile_tier_level without sub-layers
    r.Ue();
    const uint32_t chroma = r.Ue();
    if (chroma == 3) r.U(1);
    r.Ue();
    r.Ue();
    if (r.U(1))
      for (int i = 0; i < 4; ++i) r.Ue();
    r.Ue();
    r.Ue();
    r.Ue();
    const uint32_t ordering = r.U(1);
    (void)ordering;
    r.Ue();
    r.Ue();
    r.Ue();
    BitOut w;
    // The initialisers run from left to right, which matches the field order in the SPS.
    const uint32_t minCb = r.Ue(), diffCb = r.Ue(), minTb = r.Ue(), diffTb = r.Ue();
    r.Ue();  // inter depth
    const uint32_t intraDepth = r.Ue();
    if (r.U(1)) return {};  // scaling lists
    r.U(1);                 // amp
    const uint32_t sao = r.U(1);
    if (r.U(1)) return {};  // pcm
    w.Ue(minCb);
    w.Ue(diffCb);
    w.Ue(minTb);
    w.Ue(diffTb);
    w.Ue(intraDepth);
    w.Put(sao, 1);
    w.Put(0, 1);  // pcm
    // Written as a constant, not read from the SPS, so encoder options that turn this smoothing
    // off would make the header disagree with the stream.
    w.Put(1, 1);  // strong intra smoothing (the encoder's default)
    w.Put(0, 1);  // no SPS extension
    Bytes out;
    PutUe7(out, static_cast<uint32_t>(w.bytes.size()));
    out.insert(out.end(), w.bytes.begin(), w.bytes.end());
    return out;
  }

  return {};
}

}  // namespace

Bytes WriteBpg(const BpgSpec& s, const Planes& colour, const Bytes& colourHevc, const Bytes& alphaHevc) {
  Bytes f = {'B', 'P', 'G', 0xFB};
  // The file has one depth field, taken from the colour planes, so alpha must be coded at the same
  // depth. Format 3 with alpha at 8 bits gives 0x70.
  f.push_back(static_cast<uint8_t>((s.pixelFormat << 5) | ((s.alpha ? 1 : 0) << 4) | (colour.depth - 8)));
  f.push_back(static_cast<uint8_t>((s.colorSpace << 4) | ((s.alpha && s.premultiplied ? 1 : 0) << 2) |
                                   ((s.limited ? 1 : 0) << 1) | (s.animation ? 1 : 0)));
  PutUe7(f, colour.w);
  PutUe7(f, colour.h);
  // A picture data length of zero means that the data runs to the end of the file.
  PutUe7(f, 0);
  const std::vector<BpgNal> cn = SplitBpgNals(colourHevc.data(), colourHevc.size());
  std::vector<BpgNal> an;
  if (s.alpha) {
    an = SplitBpgNals(alphaHevc.data(), alphaHevc.size());
    const Bytes ah = CompactHeader(an);
    f.insert(f.end(), ah.begin(), ah.end());
  }
  const Bytes chh = CompactHeader(cn);
  f.insert(f.end(), chh.begin(), chh.end());
  auto put = [&](const std::vector<BpgNal>& nals, uint32_t layer) {
    for (const BpgNal& n : nals) {
      const uint32_t type = (n.data[0] >> 1) & 63;
      if (type >= 32 && type <= 34) continue;
      f.insert(f.end(), {0, 0, 0, 1});
      const size_t at = f.size();
      f.insert(f.end(), n.data, n.data + n.size);
      // The six-bit layer id straddles both header bytes: its top bit is the lowest of the first,
      // the rest the upper five of the second. Layer 1 turns a second byte of 01 into 09, keeping
      // the temporal id.
      f[at] = static_cast<uint8_t>((f[at] & 0xFE) | (layer >> 5));
      f[at + 1] = static_cast<uint8_t>((f[at + 1] & 0x07) | ((layer & 31) << 3));
    }
  };
  put(an, 1);
  put(cn, 0);
  return f;
}

}  // namespace bpgfix
