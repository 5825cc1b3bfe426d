/*
 * Reduces a HEIF grid by decoding its tiles separately on a few threads. ReadHeifGrid checks the
 * file's structure and fills a HeifGrid, which HeifGridReducedBytes uses to estimate memory.
 * DecodeHeifGridReduced parses the same bytes again, and its workers take tile numbers from a
 * shared counter; each wraps its tile as a small file, has libheif decode it and adds the rows to
 * one shared BlockSums. After all threads are joined, HeifBlocksPicture makes the picture and
 * turns it. That step and ReadHeifItemTurn also serve the single-image route.
 */
#include "core/decode/heif_tiles.h"

#include <libheif/heif.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/decode/block_sums.h"
#include "core/decode/image_data.h"
#include "core/decode/isobmff_items.h"
#include "platform/sys/processors.h"

namespace vrellcore {

namespace {

constexpr size_t kMaxGridDataBytes = 64;
constexpr size_t kMaxTiles = 65536;
constexpr size_t kMaxTileBytes = 268435456;
constexpr size_t kMaxPropertyBytes = 65536;
constexpr uint32_t kMaxWorkers = 8;
// A tile being decoded: libheif's coded planes (4:4:4 at most, 16-bit samples at most) and
// its interleaved RGB.
constexpr uint64_t kTileBytesPerPixel = 6 + 3;

// The first property of the type among the item's, of a size a property has.
bool ItemProperty(const BmffMeta& m, uint32_t id, const char* type, BmffBox& out) {
  return BmffItemProperty(m, id, type, kMaxPropertyBytes, out);
}

bool ReadGrid(const uint8_t* data, size_t size, HeifGrid& g) {
  BmffMeta m;
  if (!ReadBmffMeta(data, size, m)) return false;
  if (!m.havePitm || !m.haveIinf || !m.haveIref || !m.haveIloc || !m.haveIpco || !m.haveIpma) return false;
  char type[4];
  if (!BmffItemType(m, m.primary, type) || std::memcmp(type, "grid", 4) != 0) return false;
  std::vector<uint8_t> desc;
  // Eight bytes is the short descriptor: version, flags, two counts and two 16-bit sides. One that
  // announces 32-bit sides but ends early is caught by the cursor below.
  if (!BmffItemData(m, m.primary, kMaxGridDataBytes, desc) || desc.size() < 8 || desc[0] != 0) return false;
  BmffCursor c(desc.data(), 0, desc.size());
  c.Skip(1);
  const unsigned sideBytes = (c.Read(1) & 1) ? 4 : 2;
  // Counts are stored less one, so a byte of 5 means 6 rows and zero rows cannot occur.
  g.rows = uint32_t(c.Read(1)) + 1;
  g.cols = uint32_t(c.Read(1)) + 1;
  g.width = uint32_t(c.Read(sideBytes));
  g.height = uint32_t(c.Read(sideBytes));
  if (!c.ok || !ImageSizeAllowed(g.width, g.height)) return false;
  // The references come in row order and must fill the grid exactly, since AddTile works out a
  // tile's place from its index alone.
  if (!BmffReferences(m, "dimg", m.primary, kMaxTiles, g.tiles) || g.tiles.size() != size_t(g.rows) * g.cols)
    return false;
  for (uint32_t id : g.tiles)
    if (!BmffItemType(m, id, type) || std::memcmp(type, "hvc1", 4) != 0) return false;
  if (!ReadHeifItemTurn(m, m.primary, g.quarterTurns, g.mirror)) return false;
  BmffBox p;
  // Only the first tile's extent is read; AddTile compares each decoded tile with it.
  if (!ItemProperty(m, g.tiles[0], "ispe", p)) return false;
  BmffCursor e(data, p.begin, p.end);
  e.Skip(4);
  g.tileWidth = uint32_t(e.Read(4));
  g.tileHeight = uint32_t(e.Read(4));
  if (!e.ok || g.tileWidth == 0 || g.tileHeight == 0 || !ImageSizeAllowed(g.tileWidth, g.tileHeight)) return false;
  // Eight columns of 512 give 4096 and cover a width of 4032. The product is taken in 64 bits so
  // that it cannot wrap.
  return uint64_t(g.tileWidth) * g.cols >= g.width && uint64_t(g.tileHeight) * g.rows >= g.height;
}

// The tile as a one-item HEIC: its codec configuration, extent and pixel information, and its
// colour box or else the grid's.
bool WrapTile(const BmffMeta& m, uint32_t id, std::vector<uint8_t>& file) {
  BmffBox p;
  std::vector<std::vector<uint8_t>> props;
  // The configuration and extent are required, while pixel information and colour are copied only
  // where they exist.
  if (!ItemProperty(m, id, "hvcC", p)) return false;
  props.push_back(BmffBoxBytes(m, p));
  if (!ItemProperty(m, id, "ispe", p)) return false;
  props.push_back(BmffBoxBytes(m, p));
  if (ItemProperty(m, id, "pixi", p)) props.push_back(BmffBoxBytes(m, p));
  if (ItemProperty(m, id, "colr", p) || ItemProperty(m, m.primary, "colr", p)) props.push_back(BmffBoxBytes(m, p));
  std::vector<uint8_t> coded;
  if (!BmffItemData(m, id, kMaxTileBytes, coded)) return false;
  WriteOneItemFile("heic", "hvc1", props, coded, file);
  return true;
}

// Owns the libheif objects of one tile, so each early return in AddTile frees what was made so
// far: the image first, the context last.
struct TileContext {
  heif_context* ctx = nullptr;
  heif_image_handle* handle = nullptr;
  heif_image* image = nullptr;
  ~TileContext() {
    if (image) heif_image_release(image);
    if (handle) heif_image_handle_release(handle);
    if (ctx) heif_context_free(ctx);
  }
};

// Decodes tile i of the grid and adds its rows to the sums.
bool AddTile(const BmffMeta& m, const HeifGrid& g, size_t i, BlockSums& sums) {
  // Must be declared before the context: libheif reads this buffer without copying it, and locals
  // are destroyed in reverse order, so the buffer outlives the context.
  std::vector<uint8_t> file;
  if (!WrapTile(m, g.tiles[i], file)) return false;
  TileContext t;
  t.ctx = heif_context_alloc();
  if (!t.ctx) return false;
  if (heif_context_read_from_memory_without_copy(t.ctx, file.data(), file.size(), nullptr).code != heif_error_Ok ||
      heif_context_get_primary_image_handle(t.ctx, &t.handle).code != heif_error_Ok || !t.handle)
    return false;
  if (heif_decode_image(t.handle, &t.image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code !=
          heif_error_Ok ||
      !t.image)
    return false;
  const int w = heif_image_get_primary_width(t.image), h = heif_image_get_primary_height(t.image);
  if (w != int(g.tileWidth) || h != int(g.tileHeight)) return false;
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(t.image, heif_channel_interleaved, &stride);
  if (!plane || stride < w * 3) return false;
  // With 8 columns of 512 x 512 tiles, tile 9 lies in column 1 of row 1 and starts at (512, 512).
  const size_t x0 = (i % g.cols) * size_t(g.tileWidth), y0 = (i / g.cols) * size_t(g.tileHeight);
  for (int y = 0; y < h; ++y) sums.Add8(x0, y0 + size_t(y), size_t(w), plane + size_t(y) * size_t(stride));
  return true;
}

}  // namespace

// Without either property the outputs keep the caller's values, so they must come in as 0 and -1,
// the defaults of both records.
bool ReadHeifItemTurn(const BmffMeta& m, uint32_t id, uint8_t& quarterTurns, int8_t& mirror) {
  BmffBox p;
  if (ItemProperty(m, id, "clap", p)) return false;
  const bool turned = ItemProperty(m, id, "irot", p);
  if (turned) {
    if (p.end - p.begin < 1) return false;
    quarterTurns = m.d[p.begin] & 3;
  }
  if (ItemProperty(m, id, "imir", p)) {
    // It is the presence of a rotation that counts: even one of zero turns beside a mirror is
    // refused.
    if (turned || p.end - p.begin < 1) return false;
    mirror = int8_t(m.d[p.begin] & 1);
  }
  return true;
}

namespace {

// The picture turned counter-clockwise by quarter turns, or mirrored.
HeifReducedPicture Turn(const HeifReducedPicture& in, uint8_t quarterTurns, int8_t mirror) {
  // Nothing to turn: the result shares the input's pixels instead of copying them.
  if (quarterTurns == 0 && mirror < 0) return in;
  HeifReducedPicture out;
  const bool swap = quarterTurns & 1;
  out.width = swap ? in.height : in.width;
  out.height = swap ? in.width : in.height;
  out.pixels = AllocatePixels(uint64_t(out.width) * out.height * 4);
  if (!out.pixels) return {};
  // Each pixel moves as one 32-bit word, so its byte order does not matter here.
  const auto* src = reinterpret_cast<const uint32_t*>(in.pixels.get());
  auto* dst = reinterpret_cast<uint32_t*>(out.pixels.get());
  const uint32_t W = in.width, H = in.height;
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) {
      uint32_t dx = x, dy = y;
      if (mirror == 0) dx = W - 1 - x;
      if (mirror == 1) dy = H - 1 - y;
      // In a picture 3 wide, one turn sends the top right pixel (2, 0) to column 0, row 3 - 1 - 2
      // = 0, the top left. Turn and mirror never come together, so these cases do not overwrite
      // each other.
      if (quarterTurns == 1) dx = y, dy = W - 1 - x;
      if (quarterTurns == 2) dx = W - 1 - x, dy = H - 1 - y;
      if (quarterTurns == 3) dx = H - 1 - y, dy = x;
      dst[size_t(dy) * out.width + dx] = src[size_t(y) * W + x];
    }
  return out;
}

}  // namespace

bool HeifBlocksPicture(const BlockSums& sums, uint8_t quarterTurns, int8_t mirror, HeifReducedPicture& out) {
  HeifReducedPicture flat;
  flat.width = sums.OutWidth();
  flat.height = sums.OutHeight();
  flat.pixels = AllocatePixels(uint64_t(flat.width) * flat.height * 4);
  if (!flat.pixels) return false;
  sums.Finish(flat.pixels.get());
  out = Turn(flat, quarterTurns, mirror);
  // A failed allocation in Turn comes back as an empty picture and ends as false here.
  return out.pixels != nullptr;
}

namespace {

uint32_t Workers(const HeifGrid& g) {
  const uint32_t cores = plat::HardwareThreads();
  // Never more workers than tiles, since each one holds a whole decoded tile; the memory estimate
  // uses the same number.
  return static_cast<uint32_t>(std::min<size_t>({cores, kMaxWorkers, g.tiles.size()}));
}

}  // namespace

bool ReadHeifGrid(const uint8_t* data, size_t size, HeifGrid& out) {
  return ReadBmffRecord(out, [&](HeifGrid& grid) { return ReadGrid(data, size, grid); });
}

uint64_t HeifGridReducedBytes(const HeifGrid& g, uint32_t factor) {
  const uint64_t k = std::max<uint32_t>(factor, 1);
  // Eight bytes a block: four for the picture and four for its turned copy.
  const uint64_t blocks = ((g.width + k - 1) / k) * ((g.height + k - 1) / k);
  // The sums, the picture and its turned copy.
  return BlockSums::SumBytes(g.width, g.height, factor) + blocks * 8 +
         uint64_t(Workers(g)) * g.tileWidth * g.tileHeight * kTileBytesPerPixel;
}

bool DecodeHeifGridReduced(const uint8_t* data, size_t size, const HeifGrid& g, uint32_t factor,
                           const CancelToken* cancel, HeifReducedPicture& out) {
  out = HeifReducedPicture{};
  BmffMeta m;
  if (!ReadBmffMeta(data, size, m)) return false;
  BlockSums sums(g.width, g.height, 3, factor);
  if (!sums.Allocate()) return false;
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    // An exception that left a thread would end the process, so it becomes a failure instead.
    try {
      // The atomic counter hands each tile to exactly one thread. A failure or cancellation stops
      // the others before their next tile, not in the middle of one.
      for (size_t i; !failed.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < g.tiles.size();) {
        if (IsCancelled(cancel) || !AddTile(m, g, i, sums)) failed.store(true, std::memory_order_relaxed);
      }
    } catch (...) {
      failed.store(true, std::memory_order_relaxed);
    }
  };
  std::vector<std::thread> threads;
  try {
    // Starts at 1 because the calling thread is a worker too.
    for (uint32_t w = 1; w < Workers(g); ++w) threads.emplace_back(work);
  } catch (...) {
    // Fewer helpers than asked for: the calling thread decodes what they leave.
  }
  work();
  // The helpers use this function's locals by reference, so they must end before it returns, and
  // the sums are complete only then.
  for (std::thread& t : threads) t.join();
  if (failed.load() || IsCancelled(cancel)) return false;
  return HeifBlocksPicture(sums, g.quarterTurns, g.mirror, out);
}

}  // namespace vrellcore
