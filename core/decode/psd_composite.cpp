/*
 * Turns the merged image of a PSD or PSB into a reduced picture without ever holding the full
 * canvas. The header read finds where the image resources and the merged image lie, the box gives
 * the block side k, and the decode then runs one canvas row at a time: each plane yields its row,
 * the rows are composed into RGBA, and the reducer writes one output row for every k of them. The
 * file stores whole channels one after another, so each plane keeps its own cursors at its own
 * offsets over the one shared input. The colour profile is applied last, to the reduced pixels.
 * Outcomes are passed up unchanged, with the reason as text for the log.
 */
#include "core/decode/psd_composite.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/color_convert.h"
#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/png_reduce.h"
#include "core/decode/route_budget.h"

namespace vrellcore {

namespace {

constexpr uint32_t kMaxChannels = 56;
constexpr uint64_t kPiece = 262144;      // one read of a channel's data
constexpr uint64_t kMaxIcc = 16u << 20;  // a larger profile is not one
constexpr uint32_t kIccResource = 1039;
constexpr int kMaxResources = 4096;
constexpr uint32_t kModeGrey = 1, kModeRgb = 3, kModeCmyk = 4;

uint32_t Be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint64_t Be64(const uint8_t* p) { return (uint64_t(Be32(p)) << 32) | Be32(p + 4); }

PsdOutcome Fail(const char* why) { return {PsdResult::Failed, why}; }
PsdOutcome Leave(const char* why) { return {PsdResult::NotTaken, why}; }
constexpr PsdOutcome kOk{PsdResult::Decoded, ""};

// A buffered forward read of one region of the input; no byte past the region's end is
// handed out or read.
class Cursor {
 public:
  // Needs at <= end, because the limits below are unsigned subtractions from end_ that would
  // otherwise wrap.
  Cursor(PsdInput& in, uint64_t at, uint64_t end) : in_(&in), next_(at), end_(end) {}
  bool Take(uint8_t* dest, uint64_t n) {
    // What is left is counted from the caller's position, buffered bytes included, before anything
    // is copied, so a request past the region leaves dest untouched. A read that fails midway may
    // leave it partly filled.
    if (n > end_ - Position()) return false;
    while (n > 0) {
      if (at_ == have_ && !Fill()) return false;
      const uint64_t step = std::min<uint64_t>(n, have_ - at_);
      std::memcpy(dest, buf_.data() + at_, static_cast<size_t>(step));
      dest += step;
      at_ += step;
      n -= step;
    }
    return true;
  }

 private:
  // next_ runs ahead of the caller by the unread part of the buffer: after a fill of 262144 bytes
  // from offset 100 with 10 bytes taken, next_ is 262244 and this gives 110.
  uint64_t Position() const { return next_ - (have_ - at_); }
  bool Fill() {
    const uint64_t want = std::min<uint64_t>(kPiece, end_ - next_);
    if (want == 0) return false;
    // The buffer only grows, and a shorter last piece leaves its tail stale, so have_ and not
    // buf_.size() marks where valid bytes end.
    if (buf_.size() < want) buf_.resize(static_cast<size_t>(want));
    if (!in_->ReadAt(next_, buf_.data(), static_cast<size_t>(want))) return false;
    // The counters move only after the read has succeeded; a failed fill leaves the position as it
    // was.
    next_ += want;
    have_ = want;
    at_ = 0;
    return true;
  }
  PsdInput* in_;
  uint64_t next_, end_;  // the next byte to read from the input; the region's end
  std::vector<uint8_t> buf_;
  uint64_t have_ = 0, at_ = 0;
};

// One channel of the merged image: its data (and, run-length coded, its rows' lengths) read
// forward a row at a time.
struct Plane {
  Cursor data;
  // Built for raw images too, but read only for run-length ones.
  Cursor lengths;
  std::vector<uint8_t> packed;  // one run-length row as stored
  std::vector<uint8_t> row;     // one row of samples
};

// Unpacks one PackBits row; false unless it fills exactly rowBytes with every packet inside
// the row's `len` bytes (no-operation bytes may follow).
bool UnpackRow(const uint8_t* p, uint64_t len, uint8_t* row, uint64_t rowBytes) {
  uint64_t pos = 0, produced = 0;
  while (produced < rowBytes) {
    if (pos >= len) return false;
    const uint8_t n = p[pos++];
    // 128 carries no data and stands alone, so the next byte is again a packet header.
    if (n == 128) continue;
    if (n < 128) {
      // A header of 0 to 127 announces n + 1 literal bytes: 2 is followed by 3 bytes to copy.
      const uint64_t count = n + 1ull;
      // Both sides are tested before the copy: the packet must lie inside the stored row and fit
      // the room left in the output, so no packet may run on into the next row.
      if (count > len - pos || count > rowBytes - produced) return false;
      std::memcpy(row + produced, p + pos, static_cast<size_t>(count));
      pos += count;
      produced += count;
    } else {
      // A header of 129 to 255 repeats the next byte 257 - n times: 254 gives 3 copies, 129 gives
      // 128.
      const uint64_t count = 257ull - n;
      if (pos >= len || count > rowBytes - produced) return false;
      std::memset(row + produced, p[pos++], static_cast<size_t>(count));
      produced += count;
    }
  }
  for (; pos < len; ++pos)
    if (p[pos] != 128) return false;
  return true;
}

// Any mode but grey and RGB counts as CMYK here, which holds because DecodePsdComposite turns the
// other modes away before its first call.
uint32_t ColourChannels(uint32_t mode) { return mode == kModeGrey ? 1 : mode == kModeRgb ? 3 : 4; }

struct Layout {
  uint64_t rowBytes = 0;    // one channel's row of samples
  uint64_t entryBytes = 0;  // one entry of the row-length table
  // This is also the size of Plane::packed, so a stored length must be compared with it before
  // that many bytes are taken.
  uint64_t mostPacked = 0;  // the longest run-length row taken
  uint32_t used = 0;        // channels read: the colour channels, then alpha when there is one
};

// The run-length table read through once: where each channel's rows start, and that every
// row is of a length a row can have and all of them end inside the file.
PsdOutcome ScanRowTable(PsdInput& in, const PsdHeader& h, const Layout& l, std::vector<uint64_t>& starts,
                        const CancelToken* cancel) {
  const uint64_t entries = uint64_t(h.channels) * h.height;
  // At most 56 channels of 300000 rows with 4-byte entries, about 67 million bytes, so the
  // products cannot overflow.
  const uint64_t tableBytes = entries * l.entryBytes;
  // ReadPsdHeader leaves imageAt no greater than the file size, so the subtraction cannot wrap.
  if (tableBytes > in.Size() - h.imageAt) return Fail("its row-length table runs past the end of the file");
  Cursor table(in, h.imageAt, h.imageAt + tableBytes);
  uint64_t at = h.imageAt + tableBytes;
  starts.assign(h.channels + 1ull, 0);
  uint8_t e[4];
  // Every channel in the file is scanned, even those that are not decoded, since each start is the
  // sum of all the lengths before it. With the table ending at 112 and two rows of 10 and 20
  // bytes, channel 0 starts at 112 and channel 1 at 142.
  for (uint32_t c = 0; c < h.channels; ++c) {
    starts[c] = at;
    for (uint32_t y = 0; y < h.height; ++y) {
      if ((y & 0xFFFF) == 0 && IsCancelled(cancel)) return {PsdResult::Cancelled, "cancelled"};
      if (!table.Take(e, l.entryBytes)) return Fail("its row-length table cannot be read");
      const uint64_t len = l.entryBytes == 4 ? Be32(e) : Be16(e);
      if (len > l.mostPacked) return Fail("a run-length row is longer than any row of its width");
      at += len;
    }
    // Once per channel is enough: each length is capped by mostPacked, so the sum stays far below
    // 64 bits.
    if (at > in.Size()) return Fail("its run-length rows run past the end of the file");
  }
  // The closing entry gives the last channel an end, so that channel c always spans starts[c] to
  // starts[c + 1].
  starts[h.channels] = at;
  return kOk;
}

PsdOutcome OpenPlanes(PsdInput& in, const PsdHeader& h, const Layout& l, std::vector<Plane>& planes,
                      const CancelToken* cancel) {
  std::vector<uint64_t> starts;
  if (h.compression == 0) {
    const uint64_t plane = l.rowBytes * h.height;  // sides and depth are small: no overflow
    if (plane * h.channels > in.Size() - h.imageAt) return Fail("its raw merged image runs past the end of the file");
    // Runs to h.channels inclusive for the same closing entry that the table scan adds.
    for (uint32_t c = 0; c <= h.channels; ++c) starts.push_back(h.imageAt + plane * c);
  } else {
    const PsdOutcome scanned = ScanRowTable(in, h, l, starts, cancel);
    if (scanned.result != PsdResult::Decoded) return scanned;
  }
  // The table lists all rows of channel 0, then all of channel 1, so each channel's lengths form
  // one region of height entries.
  const uint64_t tableAt = h.imageAt, tableRow = l.entryBytes * h.height;
  planes.reserve(l.used);
  for (uint32_t c = 0; c < l.used; ++c) {
    planes.push_back(Plane{Cursor(in, starts[c], starts[c + 1]),
                           Cursor(in, tableAt + tableRow * c, tableAt + tableRow * (c + 1)), {}, {}});
    planes.back().row.resize(static_cast<size_t>(l.rowBytes));
    if (h.compression == 1) planes.back().packed.resize(static_cast<size_t>(l.mostPacked));
  }
  return kOk;
}

// Moves the plane's cursors on by one row, so it has to be called once per canvas row, from the
// top, for each plane.
PsdOutcome ReadPlaneRow(Plane& p, const PsdHeader& h, const Layout& l) {
  if (h.compression == 0)
    return p.data.Take(p.row.data(), l.rowBytes) ? kOk : Fail("its raw merged image is cut short");
  uint8_t e[4];
  if (!p.lengths.Take(e, l.entryBytes)) return Fail("its row-length table cannot be read");
  const uint64_t len = l.entryBytes == 4 ? Be32(e) : Be16(e);
  // The scan has already tested this length, but the entry is read from the input a second time
  // and packed holds only mostPacked bytes, so the limit is tested again before the copy.
  if (len > l.mostPacked) return Fail("a run-length row is longer than any row of its width");
  if (!p.data.Take(p.packed.data(), len)) return Fail("its run-length rows are cut short");
  if (!UnpackRow(p.packed.data(), len, p.row.data(), l.rowBytes))
    return Fail("a run-length row does not fill its row exactly");
  return kOk;
}

// One straight RGBA row from the channels' rows: the high byte of a 16-bit sample; CMYK as
// stored (255 is no ink) multiplied by its black.
void ComposeRow(const PsdHeader& h, const std::vector<Plane>& planes, uint32_t used, uint8_t* rgba) {
  // Samples are big-endian, so with a step of 2 the byte at i is the high one of a 16-bit sample.
  const uint32_t step = h.depth / 8, colours = ColourChannels(h.mode);
  const bool alpha = used > colours;
  for (uint32_t x = 0; x < h.width; ++x, rgba += 4) {
    const size_t i = static_cast<size_t>(x) * step;
    const uint8_t s0 = planes[0].row[i];
    if (h.mode == kModeGrey) {
      rgba[0] = rgba[1] = rgba[2] = s0;
    } else if (h.mode == kModeRgb) {
      rgba[0] = s0, rgba[1] = planes[1].row[i], rgba[2] = planes[2].row[i];
    } else {
      const uint32_t k = planes[3].row[i];
      // Adding 127 rounds to the nearest value: a sample of 200 under a black of 128 gives 25727 /
      // 255 = 100, and a black of 255 leaves 200 as it is.
      rgba[0] = static_cast<uint8_t>((s0 * k + 127) / 255);
      rgba[1] = static_cast<uint8_t>((planes[1].row[i] * k + 127) / 255);
      rgba[2] = static_cast<uint8_t>((planes[2].row[i] * k + 127) / 255);
    }
    // Alpha, when used, is the plane right after the colours, hence the index.
    rgba[3] = alpha ? planes[colours].row[i] : 255;
  }
}

// The ICC profile among the image resources (8BIM blocks: signature, id, even-padded name,
// length and even-padded data); empty when there is none or it does not lie in the section.
std::vector<uint8_t> ReadIccResource(PsdInput& in, const PsdHeader& h) {
  std::vector<uint8_t> icc;
  uint64_t pos = h.resourcesAt;
  const uint64_t end = h.resourcesAt + h.resourcesLength;
  // 12 bytes is the smallest block: 4 of signature, 2 of id, 2 for an empty name and 4 of length.
  // pos <= end is tested first because the padding of an odd last block can put pos one past the
  // end, where end - pos would wrap.
  for (int i = 0; i < kMaxResources && pos <= end && end - pos >= 12; ++i) {
    // Signature, id and the name's length byte, which is b[6].
    uint8_t b[7];
    if (!in.ReadAt(pos, b, sizeof b)) break;
    // The length byte counts towards the padding: a name of 4 takes 5 bytes, padded to 6, while a
    // name of 5 takes exactly 6 and an empty one 2.
    const uint64_t name = (1ull + b[6] + 1) & ~1ull;
    uint8_t n[4];
    if (name > end - pos - 6 || end - pos - 6 - name < 4 || !in.ReadAt(pos + 6 + name, n, 4)) break;
    const uint64_t at = pos + 6 + name + 4, len = Be32(n);
    if (len > end - at) break;
    if (Be16(b + 4) == kIccResource) {
      // The first block with the id ends the search whether or not its length is accepted; a
      // profile of unfit length or one that cannot be read leaves the result empty.
      if (len > 127 && len <= kMaxIcc) {
        icc.resize(static_cast<size_t>(len));
        if (!in.ReadAt(at, icc.data(), icc.size())) icc.clear();
      }
      break;
    }
    pos = at + len + (len & 1);
  }
  return icc;
}

PsdOutcome ReduceRows(PsdInput& in, const PsdHeader& h, const Layout& l, uint32_t k, ImageData& out,
                      const CancelToken* cancel) {
  std::vector<Plane> planes;
  // The planes are opened before any pixels are allocated, so a file whose channel data would run
  // past its end is refused cheaply.
  const PsdOutcome opened = OpenPlanes(in, h, l, planes, cancel);
  if (opened.result != PsdResult::Decoded) return opened;
  // Rounds up so that a partial block at the right or bottom edge still gets a pixel: 1001 columns
  // with k = 4 give 251, the last from a single column.
  const uint64_t outW = (uint64_t(h.width) + k - 1) / k, outH = (uint64_t(h.height) + k - 1) / k;
  if (!ImageSizeAllowed(outW, outH)) return Fail("its reduced picture is larger than a picture may be");
  if (!RouteFitsBudget("psd", outW, outH, outW * outH * 4)) return Fail("its reduced picture is over the image budget");
  std::shared_ptr<uint8_t[]> px = AllocatePixels(outW * outH * 4);
  if (!px) return Fail("out of memory");
  RowReducer reducer(h.width, k);
  std::vector<uint8_t> rgba(static_cast<size_t>(h.width) * 4);
  bool translucent = false;
  uint64_t outRow = 0;
  for (uint32_t y = 0; y < h.height; ++y) {
    if ((y & 63) == 0 && IsCancelled(cancel)) return {PsdResult::Cancelled, "cancelled"};
    // All planes step together; skipping one would pair its samples with the wrong canvas row from
    // then on.
    for (Plane& p : planes) {
      const PsdOutcome read = ReadPlaneRow(p, h, l);
      if (read.result != PsdResult::Decoded) return read;
    }
    ComposeRow(h, planes, l.used, rgba.data());
    reducer.Add(rgba.data());
    // The last canvas row forces a flush, so a bottom block of fewer than k rows is written too
    // and outRow ends at outH.
    if (reducer.Full() || y + 1 == h.height) translucent = reducer.Flush(px.get() + outRow++ * outW * 4, false) || translucent;
  }
  // out is touched only from here on, so a refusal or a cancel inside this function leaves it
  // unchanged.
  out.pixels = std::move(px);
  out.width = static_cast<uint32_t>(outW);
  out.height = static_cast<uint32_t>(outH);
  out.stride = static_cast<uint32_t>(outW * 4);
  out.srcWidth = h.width;
  out.srcHeight = h.height;
  out.orientation = 1;
  out.animated = false;
  return kOk;
}

}  // namespace

PsdOutcome ReadPsdHeader(PsdInput& in, PsdHeader& h) {
  uint8_t b[26];
  if (!in.ReadAt(0, b, sizeof b)) return Fail("cut short in its header");
  if (std::memcmp(b, "8BPS", 4) != 0) return Fail("not a PSD");
  const uint32_t version = Be16(b + 4);
  if (version != 1 && version != 2) return Fail("of an unknown version");
  h.psb = version == 2;
  h.channels = Be16(b + 12);
  h.height = Be32(b + 14);
  h.width = Be32(b + 18);
  h.depth = Be16(b + 22);
  h.mode = Be16(b + 24);
  const uint32_t maxSide = h.psb ? 300000 : 30000;
  if (h.channels < 1 || h.channels > kMaxChannels) return Fail("of a channel count outside 1..56");
  if (h.width < 1 || h.height < 1 || h.width > maxSide || h.height > maxSide)
    return Fail("of sides outside its format's limits");
  if (h.depth != 1 && h.depth != 8 && h.depth != 16 && h.depth != 32) return Fail("of an unknown depth");
  // The 26-byte read succeeded, so size - pos starts out valid, and each step below checks a
  // length against what remains before adding it, which keeps pos <= size.
  uint64_t pos = 26;
  const uint64_t size = in.Size();
  // Three length-prefixed sections precede the merged image. Only the place of the second is kept;
  // the third has an 8-byte length in a PSB and 4 bytes otherwise.
  for (int section = 0; section < 3; ++section) {
    const uint64_t lenBytes = h.psb && section == 2 ? 8 : 4;
    uint8_t n[8];
    if (lenBytes > size - pos || !in.ReadAt(pos, n, static_cast<size_t>(lenBytes)))
      return Fail("cut short before its merged image");
    const uint64_t len = lenBytes == 8 ? Be64(n) : Be32(n);
    pos += lenBytes;
    if (len > size - pos) return Fail("a section runs past the end of the file");
    if (section == 1) h.resourcesAt = pos, h.resourcesLength = len;
    pos += len;
  }
  uint8_t c[2];
  if (2 > size - pos || !in.ReadAt(pos, c, 2)) return Fail("cut short before its merged image");
  h.compression = Be16(c);
  h.imageAt = pos + 2;
  // ZIP codes 2 and 3 pass here, as do depths 1 and 32 above, so that DecodePsdComposite can
  // answer NotTaken for them rather than Failed.
  if (h.compression > 3) return Fail("of an unknown compression");
  return kOk;
}

uint32_t PsdBoxFactor(const PsdHeader& h, uint32_t boxW, uint32_t boxH, bool thumb) {
  const uint64_t w = h.width, hh = h.height;
  uint64_t k = BoxReduction(w, hh, boxW, boxH, thumb, w * hh * 4, 4);
  // The floor of 1 protects the divisions below, and the two rounded-up quotients bring each side
  // within kMaxImageSide at once. The loop then raises k by one at a time until the reduced size
  // is allowed as a whole.
  k = std::max<uint64_t>({k, 1, (w + kMaxImageSide - 1) / kMaxImageSide, (hh + kMaxImageSide - 1) / kMaxImageSide});
  while (!ImageSizeAllowed((w + k - 1) / k, (hh + k - 1) / k)) ++k;
  return static_cast<uint32_t>(k);
}

PsdOutcome DecodePsdComposite(PsdInput& in, uint32_t factor, ImageData& out, const CancelToken* cancel) {
  PsdHeader h;
  const PsdOutcome head = ReadPsdHeader(in, h);
  if (head.result != PsdResult::Decoded) return head;
  if (h.depth != 8 && h.depth != 16) return Leave("of a depth read at full size only");
  if (h.mode != kModeGrey && h.mode != kModeRgb && h.mode != kModeCmyk)
    return Leave("of a colour mode read at full size only");
  if (h.compression > 1) return Leave("of a compression read at full size only");
  const uint32_t colours = ColourChannels(h.mode);
  if (h.channels < colours) return Fail("of fewer channels than its colour mode has");
  Layout l;
  l.rowBytes = uint64_t(h.width) * (h.depth / 8);
  l.entryBytes = h.psb ? 4 : 2;
  // A row of 100 one-byte samples may thus take up to 216 stored bytes.
  l.mostPacked = 2 * l.rowBytes + 16;  // a row's literal packets and some no-operation bytes
  // The channel after RGB is the alpha FreeImage shows at full size; it shows greyscale and
  // CMYK pictures opaque whatever channels follow, and so does this reader.
  l.used = h.mode == kModeRgb && h.channels > colours ? colours + 1 : colours;
  try {
    // A factor of 0 is read as 1, since ReduceRows divides by it.
    const PsdOutcome done = ReduceRows(in, h, l, std::max(factor, 1u), out, cancel);
    if (done.result != PsdResult::Decoded) return done;
    // CMYK is left out because ComposeRow has already turned its inks into RGB, which a profile
    // describing the inks no longer fits.
    const std::vector<uint8_t> icc = colorManagementOn.load(std::memory_order_acquire) && h.mode != kModeCmyk
                                         ? ReadIccResource(in, h)
                                         : std::vector<uint8_t>();
    if (!icc.empty()) {
      // The result is only logged: a profile that cannot be applied does not fail the decode.
      const bool applied = ApplyIccProfilePremultiplied(out.pixels.get(), out.width, out.height,
                                                        static_cast<int32_t>(out.stride), icc.data(), icc.size());
      perf::Log("decode", "psd icc %zuB applied=%d", icc.size(), applied ? 1 : 0);
    }
    return kOk;
  } catch (const std::bad_alloc&) {
    // Memory can run out while the profile is being read, after ReduceRows has filled out, so it
    // is emptied to match the failure.
    out = ImageData();
    return Fail("out of memory");
  }
}

PsdOutcome DecodePsdForBox(PsdInput& in, uint32_t boxW, uint32_t boxH, bool thumb, ImageData& out,
                           const CancelToken* cancel) {
  PsdHeader h;
  PsdOutcome o = ReadPsdHeader(in, h);
  if (o.result == PsdResult::Decoded) {
    // Decoding into a local picture means the caller's out changes only on success.
    ImageData picture;
    o = DecodePsdComposite(in, PsdBoxFactor(h, boxW, boxH, thumb), picture, cancel);
    if (o.result == PsdResult::Decoded) out = std::move(picture);
  }
  // A cancel is not logged. When the header is refused before its sides are read, the size is
  // logged as 0x0.
  if (o.result == PsdResult::Failed || o.result == PsdResult::NotTaken)
    perf::Log("decode", "psd %s %ux%u: %s", o.result == PsdResult::Failed ? "refuse" : "leave", h.width, h.height,
              o.why);
  return o;
}

PsdOutcome LoadPsdFileForBox(const std::wstring& path, uint32_t boxW, uint32_t boxH, bool thumb, ImageData& out,
                             const CancelToken* cancel) {
  const double t0 = perf::NowMs();
  PsdFileInput in;
  if (!in.Open(path)) return Fail("cannot be opened");
  ThreadDecodeContext().colorHandled = false;
  const PsdOutcome o = DecodePsdForBox(in, boxW, boxH, thumb, out, cancel);
  const bool ok = o.result == PsdResult::Decoded;
  if (ok) ApplyLateSrgb(out, "psd");
  perf::Log("decode", "psd file %lluKB -> %ux%u (orig %ux%u) %.2fms ok=%d",
            static_cast<unsigned long long>(in.Size() / 1024), ok ? out.width : 0, ok ? out.height : 0,
            ok ? out.srcWidth : 0, ok ? out.srcHeight : 0, perf::NowMs() - t0, ok ? 1 : 0);
  return o;
}

}  // namespace vrellcore
