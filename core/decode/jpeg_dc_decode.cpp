#include "core/decode/jpeg_dc_decode.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/decode/jpeg_dc_frame.h"
#include "core/decode/jpeg_dc_unstuff.h"
#include "platform/sys/band_pool.h"

namespace vrellcore {

namespace {

using Huffman = JpegDcHuffman;
using BlockCoder = JpegDcCoder;
using Frame = JpegDcFrame;
constexpr int kLookBits = kJpegDcLookBits;
constexpr const uint8_t* kNatural = kJpegNaturalOrder;

std::atomic<size_t> g_pieceBytes{0};
thread_local JpegDcStats t_stats;

// The unstuffed entropy data with zero bytes after it, so that a block read from any bit
// before the end stays inside.
struct Bits {
  const uint8_t* data = nullptr;
};

// A code longer than the look-up, from the 64 bits at its start: its symbol and length, or
// false when no code of up to 16 bits matches.
inline bool SlowSymbol(const Huffman& h, uint64_t bits, int& symbol, int& len) {
  int32_t code = static_cast<int32_t>(bits >> 63);
  len = 1;
  while (code > h.maxCode[len]) {
    if (++len > 16) return false;
    code = static_cast<int32_t>(bits >> (64 - len));
  }
  symbol = h.values[(h.valOffset[len] + code) & 0xFF];
  return true;
}

// What a block of a 2 x 2 component adds to its DC in libjpeg's 2 x 2 inverse DCT (a
// 13-bit fixed-point one that reads the coefficients of rows and columns 0, 1, 3, 5, 7):
// the first column's odd part for each output row, and each row's odd part.
struct TwoByTwo {
  int32_t columnOdd[2];
  int32_t rowOdd[2];
};

// The place of a natural position among the 5 x 5 the 2 x 2 IDCT reads (rows and columns 0,
// 1, 3, 5, 7), or -1.
constexpr int8_t PlaceOf(int n) {
  constexpr int8_t kAt[8] = {0, 1, -1, 2, -1, 3, -1, 4};
  return kAt[n / 8] < 0 || kAt[n % 8] < 0 ? -1 : static_cast<int8_t>(kAt[n / 8] * 5 + kAt[n % 8]);
}

constexpr int64_t Descale(int64_t x, int n) { return (x + (int64_t{1} << (n - 1))) >> n; }

// sqrt(2) x the odd cosine sums, in 13-bit fixed point (c1 to c7 as libjpeg names them).
constexpr int64_t kOdd7 = -5906, kOdd5 = 6967, kOdd3 = -10426, kOdd1 = 29692;

constexpr bool Fits16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }
constexpr bool Fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Both passes of the 2 x 2 IDCT over the kept coefficients `c` (5 x 5, row-major) but the
// DC's own part. libjpeg-turbo runs this IDCT in SIMD over 16-bit words where the C code's
// ints would wrap otherwise, so a block whose dequantised terms or first-pass values leave
// 16 bits is not read here (false), nor one whose sums leave 32.
inline bool TwoByTwoTerms(const int16_t* c, const int16_t* quant, TwoByTwo& t) {
  constexpr int kCol[5] = {0, 1, 3, 5, 7};
  int64_t work[2][5] = {};
  for (int i = 0; i < 5; ++i) {
    const int col = kCol[i];
    auto z = [&](int row) { return int64_t{c[row * 5 + i]} * quant[kCol[row] * 8 + col]; };
    for (int row = i == 0 ? 1 : 0; row < 5; ++row)
      if (!Fits16(z(row))) return false;
    const bool flat = c[5 + i] == 0 && c[10 + i] == 0 && c[15 + i] == 0 && c[20 + i] == 0;
    const int64_t odd = flat ? 0 : z(4) * kOdd7 + z(3) * kOdd5 + z(2) * kOdd3 + z(1) * kOdd1;
    if (i == 0) {
      // The DC's column: 4 x DC x q comes in later; a multiple of 2^13 passes the rounding.
      work[0][0] = flat ? 0 : Descale(odd, 13);
      work[1][0] = flat ? 0 : Descale(-odd, 13);
    } else if (flat) {
      work[0][i] = work[1][i] = static_cast<int32_t>(static_cast<uint32_t>(z(0)) << 2);
    } else {
      const int64_t even = z(0) * (int64_t{1} << 15);
      work[0][i] = static_cast<int32_t>(Descale(even + odd, 13));
      work[1][i] = static_cast<int32_t>(Descale(even - odd, 13));
    }
    if (i > 0 && (!Fits16(work[0][i]) || !Fits16(work[1][i]))) return false;
  }
  for (int r = 0; r < 2; ++r) {
    const int64_t odd = work[r][4] * kOdd7 + work[r][3] * kOdd5 + work[r][2] * kOdd3 + work[r][1] * kOdd1;
    if (!Fits32(work[r][0]) || !Fits32(odd)) return false;
    t.columnOdd[r] = static_cast<int32_t>(work[r][0]);
    t.rowOdd[r] = static_cast<int32_t>(odd);
  }
  return true;
}

// libjpeg's 2 x 2 samples of a block from its DC coefficient and its AC terms (the index into
// its range table), or -1 where its C and SIMD forms could part: a dequantised DC or a
// first-pass value past 16 bits, a sample whose wrap in the range table differs from a clamp.
inline int TwoByTwoSample(int dcq, const TwoByTwo& t, int r, int j) {
  const int64_t first = int64_t{dcq} * 4 + t.columnOdd[r];
  if (!Fits16(dcq) || !Fits16(first)) return -1;
  const int64_t v = Descale(first * (int64_t{1} << 15) + (j ? -int64_t{t.rowOdd[r]} : t.rowOdd[r]), 20);
  if (v < -512 || v > 511) return -1;
  return static_cast<int>(v & 1023);
}

// A bit reader over the unstuffed data for one block: at least 56 bits held after each
// refill, the first at the top, which covers one code with its magnitude bits.
struct BlockBits {
  const uint8_t* next;  // the byte after those loaded
  uint64_t held;
  unsigned count;  // bits of `held` not yet taken
  BlockBits(const Bits& src, uint64_t pos) {
    next = src.data + (pos >> 3) + 7;
    count = 56 - static_cast<unsigned>(pos & 7);
    held = Load(src.data + (pos >> 3)) << (pos & 7);
  }
  static uint64_t Load(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
  }
  void Refill() {
    held |= Load(next) >> count;
    next += (63 - count) >> 3;
    count |= 56;
  }
  void Take(unsigned n) {
    held <<= n;
    count -= n;
  }
  uint64_t Position(const Bits& src) const { return static_cast<uint64_t>(next - src.data) * 8 - count; }
};

// The AC codes of a block of a 2 x 2 component, the coefficients it reads kept.
inline bool ReadAcTerms(const BlockCoder& coder, BlockBits& in, TwoByTwo& terms) {
  int16_t kept[25] = {};
  const Huffman& ac = *coder.ac;
  for (int k = 1; k < 64; ++k) {
    in.Refill();
    const uint16_t e = ac.dcLook[in.held >> (64 - kLookBits)];
    int rs, len;
    if (e) {
      len = e & 0xFF;
      rs = e >> 8;
    } else if (!SlowSymbol(ac, in.held, rs, len)) {
      return false;
    }
    in.Take(static_cast<unsigned>(len));
    const int r = rs >> 4, s = rs & 15;
    if (s) {
      k += r;
      const int v = static_cast<int>(in.held >> (64 - s));
      in.Take(static_cast<unsigned>(s));
      const int place = PlaceOf(kNatural[k]);
      if (place >= 0) kept[place] = static_cast<int16_t>(v < (1 << (s - 1)) ? v - (1 << s) + 1 : v);
    } else if (r == 15) {
      k += 15;
    } else {
      break;
    }
  }
  return TwoByTwoTerms(kept, coder.quant, terms);
}

// One block from `pos`: its DC difference (and for a 2 x 2 component its AC terms), and
// `pos` moved past it. False for a code that no table has.
inline bool DecodeBlock(const Bits& src, const BlockCoder& coder, uint64_t& pos, int& diff, TwoByTwo& terms) {
  BlockBits in(src, pos);
  const uint16_t e = coder.dc->dcLook[in.held >> (64 - kLookBits)];
  int s, len;
  if (e) {
    len = e & 0xFF;
    s = e >> 8;
  } else if (!SlowSymbol(*coder.dc, in.held, s, len)) {
    return false;
  }
  in.Take(static_cast<unsigned>(len));
  if (s) {
    const int v = static_cast<int>(in.held >> (64 - s));
    in.Take(static_cast<unsigned>(s));
    diff = v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
  } else {
    diff = 0;
  }
  bool ok = true;
  if (coder.quant) {
    ok = ReadAcTerms(coder, in, terms);
  } else {
    const Huffman& ac = *coder.ac;
    for (int k = 1; k < 64;) {
      in.Refill();
      const unsigned at = static_cast<unsigned>(in.held >> (64 - kLookBits));
      const uint8_t advance = ac.acAdvance[at];
      if (advance) {
        in.Take(advance);
        const uint8_t step = ac.acStep[at];
        if (!step) break;
        k += step;
        continue;
      }
      int rs;
      if (!SlowSymbol(ac, in.held, rs, len)) {
        ok = false;
        break;
      }
      const int r = rs >> 4, size = rs & 15;
      in.Take(static_cast<unsigned>(len + size));
      if (size) {
        k += r + 1;
      } else if (r == 15) {
        k += 16;
      } else {
        break;
      }
    }
  }
  pos = in.Position(src);
  return ok;
}

// Notes of block starts a piece keeps: a reader running on meets a piece within its first
// few blocks, or it reads the piece through.
constexpr size_t kNotedStarts = 1024;

// The notes of one piece's decoder: each block's DC difference, the AC terms of each block of
// a 2 x 2 component, and for the first kNotedStarts blocks where each started (bit, place in
// the MCU) and how many AC terms came before it.
struct Notes {
  std::vector<int16_t> diff;
  std::vector<TwoByTwo> terms;
  std::vector<uint64_t> pos;
  std::vector<uint8_t> slot;
  std::vector<uint32_t> termsBefore;
  std::vector<uint32_t> failed;  // notes whose block did not decode
  uint64_t endPos = 0;
  int endSlot = 0;
  bool endValid = false;
};

// What the reader of a piece found past the piece's end: the differences it read and where it
// met the notes of a later piece.
struct RunOn {
  std::vector<int16_t> diff;
  std::vector<TwoByTwo> terms;
  bool failed = false;  // its next block did not decode
  bool met = false;
  size_t metPiece = 0, metNote = 0;
};

struct Piece {
  uint64_t begin = 0, end = 0;  // bits
  size_t segment = 0;
  bool first = false, last = false;
};

struct Segment {
  uint64_t begin = 0, end = 0;  // bits
  uint64_t firstBlock = 0, blocks = 0;
  size_t firstPiece = 0, pieces = 0;  // split segments
};

struct Run {
  const Frame* f;
  Bits bits;
  std::vector<Segment> segments;
  std::vector<Piece> pieces;
  std::vector<Notes> notes;
  std::vector<RunOn> runOns;
  // Per block, every one written by a segment's read or its merge.
  std::unique_ptr<int16_t[]> diffs;
  std::unique_ptr<TwoByTwo[]> terms;  // when a component is 2 x 2
  // The merges' copies of notes into those, made at once afterwards.
  struct Copy {
    const int16_t* diff;
    const TwoByTwo* terms;
    size_t count;
    uint64_t to;
  };
  std::vector<Copy> copies;
  std::atomic<bool> abort{false};
  std::atomic<uint64_t> notesLeft{0};
  uint64_t spendStep = 1;  // notes a piece or reader takes from the allowance at a time
  const CancelToken* cancel = nullptr;

  // Counts `n` more notes against the allowance; false (and the run aborted) past it.
  bool Spend(uint64_t n) {
    if (notesLeft.fetch_sub(n, std::memory_order_relaxed) >= n) return true;
    notesLeft.store(0, std::memory_order_relaxed);
    abort.store(true, std::memory_order_relaxed);
    return false;
  }
  bool Stopped() {
    if (IsCancelled(cancel)) abort.store(true, std::memory_order_relaxed);
    return abort.load(std::memory_order_relaxed);
  }
};

// A segment read whole from its start, straight into its differences.
bool DecodeSegment(Run& r, const Segment& s) {
  const Frame& f = *r.f;
  uint64_t pos = s.begin;
  int16_t* out = r.diffs.get() + s.firstBlock;
  TwoByTwo* terms = f.anyTwoByTwo ? r.terms.get() + f.TermsOrdinal(s.firstBlock) : nullptr;
  TwoByTwo scratch;
  int slot = 0;
  for (uint64_t b = 0; b < s.blocks; ++b) {
    int diff;
    TwoByTwo& t = f.slotCoder[slot].quant ? *terms++ : scratch;
    if (!DecodeBlock(r.bits, f.slotCoder[slot], pos, diff, t) || pos > s.end) return false;
    out[b] = static_cast<int16_t>(diff);
    if (++slot == f.slots) slot = 0;
  }
  return true;
}


void DecodePiece(Run& r, size_t index) {
  const Frame& f = *r.f;
  const Piece& p = r.pieces[index];
  const uint64_t segEnd = r.segments[p.segment].end;
  Notes& n = r.notes[index];
  uint64_t pos = p.begin, budget = 0;
  int slot = 0;
  while (pos < p.end) {
    if (budget == 0) {
      if (r.Stopped() || !r.Spend(r.spendStep)) return;
      budget = r.spendStep;
    }
    --budget;
    if (n.diff.size() < kNotedStarts) {
      n.pos.push_back(pos);
      n.slot.push_back(static_cast<uint8_t>(slot));
      n.termsBefore.push_back(static_cast<uint32_t>(n.terms.size()));
    }
    uint64_t next = pos;
    int diff = 0;
    TwoByTwo terms{};
    const bool ok = DecodeBlock(r.bits, f.slotCoder[slot], next, diff, terms);
    n.diff.push_back(static_cast<int16_t>(diff));
    if (f.slotCoder[slot].quant) n.terms.push_back(terms);
    if (!ok || next > segEnd) {
      n.failed.push_back(static_cast<uint32_t>(n.diff.size() - 1));
      if (ok) return;  // past the segment: nothing after it to read
      // A wrong start: read on from the next bit as a new MCU.
      pos += 1;
      slot = 0;
      continue;
    }
    pos = next;
    if (++slot == f.slots) slot = 0;
  }
  n.endPos = pos;
  n.endSlot = slot;
  n.endValid = true;
}

void RunOnPast(Run& r, size_t index) {
  const Frame& f = *r.f;
  const Piece& p = r.pieces[index];
  const Segment& s = r.segments[p.segment];
  const size_t lastPiece = s.firstPiece + s.pieces - 1;
  const Notes& own = r.notes[index];
  RunOn& out = r.runOns[index];
  if (!own.endValid) return;
  uint64_t pos = own.endPos, budget = 0;
  int slot = own.endSlot;
  size_t j = index + 1, k = 0;
  for (;;) {
    // Meet the notes of the piece holding `pos`.
    while (j <= lastPiece && pos >= r.pieces[j].end) {
      ++j;
      k = 0;
    }
    if (j > lastPiece) return;
    const Notes& later = r.notes[j];
    while (k < later.pos.size() && later.pos[k] < pos) ++k;
    if (k < later.pos.size() && later.pos[k] == pos && later.slot[k] == slot) {
      out.met = true;
      out.metPiece = j;
      out.metNote = k;
      return;
    }
    if (budget == 0) {
      if (r.Stopped() || !r.Spend(r.spendStep)) return;
      budget = r.spendStep;
    }
    --budget;
    int diff = 0;
    TwoByTwo terms{};
    if (!DecodeBlock(r.bits, f.slotCoder[slot], pos, diff, terms) || pos > s.end) {
      out.failed = true;
      return;
    }
    out.diff.push_back(static_cast<int16_t>(diff));
    if (f.slotCoder[slot].quant) out.terms.push_back(terms);
    if (++slot == f.slots) slot = 0;
  }
}

bool NoFailureIn(const Notes& n, size_t from, size_t to) {
  for (uint32_t i : n.failed)
    if (i >= from && i < to) return false;
  return true;
}

// The true differences of a split segment: from its first piece's notes, through the run of
// that piece's reader past its end up to where it meets a later piece's notes, and on in
// those. Only the readers of the true chain run on, each usually for a few blocks; without
// a meeting one reads the rest of the segment, the serial decode.
bool MergeSegment(Run& r, const Segment& s) {
  const Frame& f = *r.f;
  const bool terms = f.anyTwoByTwo;
  uint64_t got = 0;
  size_t p = s.firstPiece, from = 0;
  const size_t lastPiece = s.firstPiece + s.pieces - 1;
  for (;;) {
    const Notes& n = r.notes[p];
    if (from > n.diff.size() || (from > 0 && from >= n.pos.size())) return false;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(n.diff.size() - from, s.blocks - got));
    if (take && n.slot[from] != static_cast<int>(got % static_cast<uint64_t>(f.slots))) return false;
    if (!NoFailureIn(n, from, from + take)) return false;
    if (take)
      r.copies.push_back({n.diff.data() + from, terms ? n.terms.data() + n.termsBefore[from] : nullptr, take,
                          s.firstBlock + got});
    got += take;
    if (got == s.blocks) return true;
    if (p == lastPiece || !n.endValid) return false;
    RunOnPast(r, p);
    const RunOn& on = r.runOns[p];
    const size_t more = static_cast<size_t>(std::min<uint64_t>(on.diff.size(), s.blocks - got));
    if (more) r.copies.push_back({on.diff.data(), terms ? on.terms.data() : nullptr, more, s.firstBlock + got});
    got += more;
    if (got == s.blocks) return true;
    if (!on.met) return false;
    ++t_stats.synced;
    p = on.metPiece;
    from = on.metNote;
  }
}

size_t PieceBytesFor(size_t total) {
  const size_t forced = g_pieceBytes.load(std::memory_order_relaxed);
  if (forced) return forced;
  const size_t workers = plat::BandPoolThreads() + 1;
  return std::max<size_t>(64 * 1024, total / (workers * 4) + 1);
}

// The planning: segments, and the pieces of those too long for one task.
void Plan(Run& r, const std::vector<size_t>& starts, uint64_t mcus, std::vector<std::vector<size_t>>& tasks) {
  const Frame& f = *r.f;
  const size_t segs = starts.size() - 1;
  const uint64_t ri = f.restartInterval ? f.restartInterval : mcus;
  const size_t pieceBytes = PieceBytesFor(starts.back());
  r.segments.resize(segs);
  std::vector<size_t> small;
  size_t smallBytes = 0;
  auto flushSmall = [&] {
    if (!small.empty()) tasks.push_back(small);
    small.clear();
    smallBytes = 0;
  };
  for (size_t i = 0; i < segs; ++i) {
    Segment& s = r.segments[i];
    s.begin = uint64_t(starts[i]) * 8;
    s.end = uint64_t(starts[i + 1]) * 8;
    const uint64_t firstMcu = uint64_t(i) * ri;
    s.firstBlock = firstMcu * static_cast<uint64_t>(f.slots);
    s.blocks = std::min<uint64_t>(ri, mcus - firstMcu) * static_cast<uint64_t>(f.slots);
    const size_t bytes = starts[i + 1] - starts[i];
    if (bytes < 2 * pieceBytes) {
      small.push_back(i);
      smallBytes += bytes;
      if (smallBytes >= pieceBytes) flushSmall();
      continue;
    }
    flushSmall();
    const size_t count = bytes / pieceBytes;
    s.firstPiece = r.pieces.size();
    s.pieces = count;
    for (size_t k = 0; k < count; ++k) {
      Piece p;
      p.segment = i;
      p.begin = s.begin + uint64_t(bytes) * 8 * k / count;
      p.begin -= p.begin & 7;
      p.end = k + 1 == count ? s.end : s.begin + (uint64_t(bytes) * 8 * (k + 1) / count & ~uint64_t{7});
      p.first = k == 0;
      p.last = k + 1 == count;
      r.pieces.push_back(p);
    }
  }
  flushSmall();
}

// libjpeg's output of one block's DC at 1/8: (DC x q + 4) >> 3 put through its range table
// of 1024 entries centred on 128.
inline uint8_t RangeLimit(int t) {
  if (t < 128) return static_cast<uint8_t>(t + 128);
  if (t < 512) return 255;
  if (t < 896) return 0;
  return static_cast<uint8_t>(t - 896);
}

inline uint8_t DcSample(int coef, int q) { return RangeLimit(((coef * q + 4) >> 3) & 1023); }

// libjpeg's YCbCr to RGB tables (16-bit fixed point).
struct YccTables {
  int crR[256], cbB[256], crG[256], cbG[256];
  YccTables() {
    constexpr int kScale = 16;
    constexpr long kHalf = 1L << (kScale - 1);
    auto fix = [](double x) { return static_cast<long>(x * (1L << kScale) + 0.5); };
    for (int i = 0; i < 256; ++i) {
      const long x = i - 128;
      crR[i] = static_cast<int>((fix(1.40200) * x + kHalf) >> kScale);
      cbB[i] = static_cast<int>((fix(1.77200) * x + kHalf) >> kScale);
      crG[i] = static_cast<int>(-fix(0.71414) * x);
      cbG[i] = static_cast<int>(-fix(0.34414) * x + kHalf);
    }
  }
};

inline uint8_t Clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

void WritePixels(const Frame& f, const std::unique_ptr<uint8_t[]>* planes, int width, int height, uint8_t* out,
                 JpegDcPixels kind) {
  static const YccTables tables;
  std::vector<uint32_t> colOf[3];
  for (int c = 0; c < f.count; ++c) {
    colOf[c].resize(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
      colOf[c][static_cast<size_t>(x)] = static_cast<uint32_t>(x) *
                                         static_cast<uint32_t>(f.comps[c].h * f.comps[c].scaled) /
                                         static_cast<uint32_t>(f.hMax);
  }
  const int rowsPerBand = 64;
  const size_t bands = static_cast<size_t>((height + rowsPerBand - 1) / rowsPerBand);
  plat::RunBands(bands, [&](size_t band) {
    const int y0 = static_cast<int>(band) * rowsPerBand, y1 = std::min(height, y0 + rowsPerBand);
    for (int y = y0; y < y1; ++y) {
      uint8_t* o = out + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
      const uint8_t* row[3];
      for (int c = 0; c < f.count; ++c)
        row[c] = planes[c].get() +
                 size_t{static_cast<uint32_t>(y) * static_cast<uint32_t>(f.comps[c].v * f.comps[c].scaled) /
                        static_cast<uint32_t>(f.vMax)} *
                     f.planeW[c];
      if (f.count == 1) {
        for (int x = 0; x < width; ++x, o += 4) o[0] = o[1] = o[2] = row[0][x], o[3] = 255;
        continue;
      }
      for (int x = 0; x < width; ++x, o += 4) {
        const int yy = row[0][colOf[0][static_cast<size_t>(x)]];
        const int cb = row[1][colOf[1][static_cast<size_t>(x)]];
        const int cr = row[2][colOf[2][static_cast<size_t>(x)]];
        if (kind == JpegDcPixels::YCbCrFull) {
          o[0] = static_cast<uint8_t>(yy), o[1] = static_cast<uint8_t>(cb), o[2] = static_cast<uint8_t>(cr);
        } else {
          o[2] = Clamp255(yy + tables.crR[cr]);
          o[1] = Clamp255(yy + ((tables.cbG[cb] + tables.crG[cr]) >> 16));
          o[0] = Clamp255(yy + tables.cbB[cb]);
        }
        o[3] = 255;
      }
    }
  });
}

// The DC values in scan order, each component's predictor starting again at every restart,
// into the component planes: ranges of MCUs on the band pool, first the sum of each range's
// differences (since its last restart), then each range from the predictors those give.
// False when a 2 x 2 sample could differ from libjpeg's.
bool AccumulateDc(const Frame& f, const int16_t* diffs, const TwoByTwo* terms, uint64_t ri,
                  const std::unique_ptr<uint8_t[]>* planes) {
  std::atomic<bool> doubt{false};
  const uint64_t mcus = uint64_t(f.mcusX) * f.mcusY;
  const size_t ranges = static_cast<size_t>(std::min<uint64_t>(mcus, 64));
  struct Sums {
    uint32_t sum[3] = {};
    bool reset = false;
  };
  std::vector<Sums> sums(ranges);
  auto rangeBegin = [&](size_t i) { return mcus * i / ranges; };
  plat::RunBands(ranges, [&](size_t i) {
    Sums& s = sums[i];
    const uint64_t m0 = rangeBegin(i), m1 = rangeBegin(i + 1);
    const int16_t* d = diffs + m0 * static_cast<uint64_t>(f.slots);
    for (uint64_t m = m0; m < m1; ++m) {
      if (m % ri == 0) {
        s.sum[0] = s.sum[1] = s.sum[2] = 0;
        s.reset = true;
      }
      for (int slot = 0; slot < f.slots; ++slot)
        s.sum[f.slotComp[slot]] += static_cast<uint32_t>(static_cast<int32_t>(*d++));
    }
  });
  std::vector<Sums> starts(ranges);
  for (size_t i = 1; i < ranges; ++i)
    for (int c = 0; c < 3; ++c)
      starts[i].sum[c] = (sums[i - 1].reset ? 0 : starts[i - 1].sum[c]) + sums[i - 1].sum[c];
  plat::RunBands(ranges, [&](size_t i) {
    uint32_t pred[3] = {starts[i].sum[0], starts[i].sum[1], starts[i].sum[2]};
    const uint64_t m0 = rangeBegin(i), m1 = rangeBegin(i + 1);
    const int16_t* d = diffs + m0 * static_cast<uint64_t>(f.slots);
    const TwoByTwo* t = terms ? terms + f.TermsOrdinal(m0 * static_cast<uint64_t>(f.slots)) : nullptr;
    uint8_t* plane[3] = {};
    int q[3] = {};
    for (int c = 0; c < f.count; ++c) {
      plane[c] = planes[c].get();
      q[c] = f.quant[f.comps[c].quant][0];
    }
    uint32_t mx = static_cast<uint32_t>(m0 % f.mcusX), my = static_cast<uint32_t>(m0 / f.mcusX);
    for (uint64_t m = m0; m < m1; ++m) {
      if (m % ri == 0) pred[0] = pred[1] = pred[2] = 0;
      for (int slot = 0; slot < f.slots; ++slot) {
        const int c = f.slotComp[slot];
        pred[c] += static_cast<uint32_t>(static_cast<int32_t>(*d++));
        // libjpeg keeps the coefficient in 16 bits.
        const int coef = static_cast<int16_t>(static_cast<uint16_t>(pred[c]));
        const uint32_t bx = mx * static_cast<uint32_t>(f.comps[c].h) + static_cast<uint32_t>(f.slotDx[slot]);
        const uint32_t by = my * static_cast<uint32_t>(f.comps[c].v) + static_cast<uint32_t>(f.slotDy[slot]);
        if (f.comps[c].scaled == 1) {
          plane[c][size_t{by} * f.planeW[c] + bx] = DcSample(coef, q[c]);
        } else {
          const TwoByTwo& here = *t++;
          uint8_t* at = plane[c] + size_t{by} * 2 * f.planeW[c] + size_t{bx} * 2;
          for (int row = 0; row < 2; ++row, at += f.planeW[c])
            for (int j = 0; j < 2; ++j) {
              const int v = TwoByTwoSample(coef * q[c], here, row, j);
              if (v < 0) doubt.store(true, std::memory_order_relaxed);
              at[j] = RangeLimit(v & 1023);
            }
        }
      }
      if (++mx == f.mcusX) mx = 0, ++my;
    }
  });
  return !doubt.load();
}

}  // namespace

void SetJpegDcPieceBytesForTesting(size_t bytes) { g_pieceBytes.store(bytes, std::memory_order_relaxed); }

JpegDcStats LastJpegDcStats() { return t_stats; }

bool DecodeJpegDcEighth(const uint8_t* data, size_t size, int width, int height, uint8_t* out, uint64_t memoryLimit,
                        const CancelToken* cancel, JpegDcPixels kind) {
  t_stats = JpegDcStats{};
  if (!data || !out || size < 4) return false;
  auto frame = std::make_unique<Frame>();
  Frame& f = *frame;
  if (!ReadJpegDcFrame(data, size, f)) return false;
  if (width != static_cast<int>((f.width + 7) / 8) || height != static_cast<int>((f.height + 7) / 8)) return false;
  const uint64_t mcus = uint64_t(f.mcusX) * f.mcusY;
  const uint64_t blocks = mcus * static_cast<uint64_t>(f.slots);
  const uint64_t ri = f.restartInterval ? f.restartInterval : mcus;
  const uint64_t segments = (mcus + ri - 1) / ri;
  // Working memory: the unstuffed data, per block a difference, up to 4 samples and the AC
  // terms of a 2 x 2 component, the plan of each segment, and notes (11 bytes each, or 27
  // with AC terms; twice that while their vectors grow), held to what is left.
  const uint64_t termBytes = f.anyTwoByTwo ? sizeof(TwoByTwo) : 0;
  const uint64_t fixed =
      uint64_t(size) + kJpegDcReadPad + blocks * (6 + termBytes) + segments * (sizeof(Segment) + 16);
  if (fixed >= memoryLimit) return false;
  const uint64_t noteRoom = (memoryLimit - fixed) / (2 * (11 + termBytes));

  Run r;
  r.f = &f;
  r.cancel = cancel;
  std::unique_ptr<uint8_t[]> stream;
  std::vector<size_t> starts;
  if (!UnstuffJpegScan(data, size, f.scanStart, static_cast<size_t>(segments), stream, starts)) return false;
  if (starts.size() - 1 != segments) return false;
  r.bits.data = stream.get();
  r.diffs.reset(new int16_t[blocks]);
  if (f.anyTwoByTwo) r.terms.reset(new TwoByTwo[f.TermsOrdinal(blocks)]);
  std::vector<std::vector<size_t>> tasks;
  Plan(r, starts, mcus, tasks);
  const size_t smallTasks = tasks.size();
  // Notes for about two decodes' worth of blocks, and the allowance each piece and reader
  // takes at a time.
  if (!r.pieces.empty()) {
    const uint64_t perPiece = blocks * (r.pieces[0].end - r.pieces[0].begin) / (uint64_t(starts.back()) * 8 + 1);
    r.spendStep = std::clamp<uint64_t>(perPiece / 4, 8, 256);
  }
  r.notesLeft.store(std::min<uint64_t>(noteRoom, blocks * 2 + 4 * r.spendStep * (r.pieces.size() + 1)),
                    std::memory_order_relaxed);
  t_stats.pieces = smallTasks + r.pieces.size();
  for (const Piece& p : r.pieces) t_stats.speculative += p.first ? 0 : 1;
  r.notes.resize(r.pieces.size());
  r.runOns.resize(r.pieces.size());
  std::atomic<bool> failed{false};
  plat::RunBands(smallTasks + r.pieces.size(), [&](size_t i) {
    if (failed.load(std::memory_order_relaxed) || r.Stopped()) return;
    if (i < smallTasks) {
      for (size_t s : tasks[i])
        if (!DecodeSegment(r, r.segments[s])) {
          failed.store(true, std::memory_order_relaxed);
          return;
        }
    } else {
      DecodePiece(r, i - smallTasks);
    }
  });
  if (failed.load() || r.Stopped()) return false;
  for (const Segment& s : r.segments)
    if (s.pieces && !MergeSegment(r, s)) return false;
  plat::RunBands(r.copies.size(), [&](size_t i) {
    const Run::Copy& c = r.copies[i];
    std::memcpy(r.diffs.get() + c.to, c.diff, c.count * sizeof(int16_t));
    if (c.terms) {
      const uint64_t first = f.TermsOrdinal(c.to), end = f.TermsOrdinal(c.to + c.count);
      std::memcpy(r.terms.get() + first, c.terms, (end - first) * sizeof(TwoByTwo));
    }
  });
  r.copies.clear();
  r.notes.clear();
  r.runOns.clear();

  std::unique_ptr<uint8_t[]> planes[3];
  for (int c = 0; c < f.count; ++c) planes[c].reset(new uint8_t[size_t{f.planeW[c]} * f.planeH[c]]);
  if (!AccumulateDc(f, r.diffs.get(), r.terms.get(), ri, planes)) return false;
  WritePixels(f, planes, width, height, out, kind);
  return true;
}

}  // namespace vrellcore
