#include "viewer/explorer/frame_icons.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <utility>
#include <system_error>
#include <thread>

#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "core/decode/image_data.h"
#include "core/decode/source.h"
#include "platform/imaging/svg_icon.h"
#include "platform/sys/metrics.h"
#include "platform/text/text.h"

namespace explorer {
namespace {

// Entries are never evicted, and a deque keeps every entry where it is while it grows, so a
// mask handed out stays valid for the process.
std::deque<IconMask>& MaskCache() {
  static std::deque<IconMask> cache;
  return cache;
}

// Decodes without colour management: the masks take only the alpha of the pictures.
bool DecodeIcon(const std::wstring& path, int size, vrellcore::ImageData& out) {
  vrellcore::DecodeThreadContext& tc = vrellcore::ThreadDecodeContext();
  tc.colorMode = vrellcore::SrgbArtifact;
  const bool ok = vrellcore::LoadImageFromPath(path, static_cast<uint32_t>(size), static_cast<uint32_t>(size),
                                               vrellcore::ScaleMode::Fit, out, nullptr, nullptr, -1, nullptr);
  tc.colorMode = vrellcore::ToTarget;
  tc.stashedIcc.clear();
  return ok && out.IsValid();
}

// The program's own SVG icons are drawn in this process, at the size that fits the picture in
// `side` × `side` keeping its proportions; a larger file than an icon needs goes to the decoder
// and its guards. Empty when the file is not such an SVG; false when it does not render.
constexpr std::uintmax_t kInProcessSvgLimit = 1u << 20;

// The threads besides the caller's that PrepareIconMasks makes masks on.
constexpr size_t kIconHelpers = 3;

bool EndsWithSvg(const std::wstring& name) {
  if (name.size() < 4) return false;
  std::wstring tail = name.substr(name.size() - 4);
  for (wchar_t& ch : tail) ch = static_cast<wchar_t>(std::towlower(ch));
  return tail == L".svg";
}

std::optional<bool> RenderOwnSvg(const std::wstring& path, int side, vrellcore::ImageData& out) {
  const std::string os = plat::PathToOs(path);
  std::error_code ec;
  const std::uintmax_t bytes = std::filesystem::file_size(os, ec);
  if (ec || bytes == 0 || bytes > kInProcessSvgLimit) return std::nullopt;
  std::ifstream f(os, std::ios::binary);
  if (!f) return false;
  std::string document(static_cast<size_t>(bytes), '\0');
  if (!f.read(document.data(), static_cast<std::streamsize>(bytes))) return false;
  std::vector<std::uint8_t> pixels;
  int fw = 0, fh = 0;
  if (!plat::imaging::RenderSvgIconFitted(document, side, pixels, fw, fh)) return false;
  out.width = static_cast<uint32_t>(fw);
  out.height = static_cast<uint32_t>(fh);
  out.stride = static_cast<uint32_t>(fw) * 4;
  out.pixels.reset(new uint8_t[pixels.size()]);
  std::memcpy(out.pixels.get(), pixels.data(), pixels.size());
  return true;
}

// The mask of `folder`/`name` at `side` as GetIconMask describes it; any thread.
IconMask MakeIconMask(const std::wstring& folder, const std::wstring& name, int side) {
  IconMask entry;
  entry.file = name;
  entry.size = side;
  entry.mask.assign(static_cast<size_t>(side) * side, 0);
  if (name.empty() || side <= 0) return entry;
  vrellcore::ImageData image;
  const std::wstring path = folder + L"/" + name;
  std::optional<bool> own = EndsWithSvg(name) ? RenderOwnSvg(path, side, image) : std::nullopt;
  if (own ? *own : DecodeIcon(path, side, image)) {
    entry.width = std::min<int>(side, static_cast<int>(image.width));
    entry.height = std::min<int>(side, static_cast<int>(image.height));
    entry.x = (side - entry.width) / 2;
    entry.y = (side - entry.height) / 2;
    for (int row = 0; row < entry.height; ++row) {
      const uint8_t* src = image.pixels.get() + static_cast<size_t>(row) * image.stride;
      uint8_t* dst = entry.mask.data() + static_cast<size_t>(entry.y + row) * side + entry.x;
      for (int col = 0; col < entry.width; ++col) dst[col] = src[col * 4 + 3];
    }
  } else {
    perf::Log("uimode", "chrome icon missing %ls", name.c_str());
  }
  return entry;
}

const IconMask* FindIconMask(const std::wstring& name, int side) {
  for (const IconMask& m : MaskCache())
    if (m.size == side && m.file == name) return &m;
  return nullptr;
}

}  // namespace

const IconMask& GetIconMask(const std::wstring& folder, const wchar_t* file, int size) {
  const std::wstring name = file ? file : L"";
  const int side = std::max(0, size);
  if (const IconMask* kept = FindIconMask(name, side)) return *kept;
  MaskCache().push_back(MakeIconMask(folder, name, side));
  return MaskCache().back();
}

namespace {

// The masks a BeginIconMasks started: made on their threads, taken into the cache by the next
// PrepareIconMasks of the UI thread (the only one that touches the cache).
struct MaskJob {
  std::wstring folder;
  std::vector<std::pair<std::wstring, int>> wanted;
  std::vector<IconMask> made;
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  ~MaskJob() {
    for (std::thread& t : threads)
      if (t.joinable()) t.join();
  }
};

std::unique_ptr<MaskJob>& PendingJob() {
  static std::unique_ptr<MaskJob> job;
  return job;
}

void RunJob(MaskJob& job) {
  for (size_t i = job.next.fetch_add(1); i < job.wanted.size(); i = job.next.fetch_add(1))
    job.made[i] = MakeIconMask(job.folder, job.wanted[i].first, job.wanted[i].second);
}

// The job's masks of `wanted` not made yet, each pair once.
std::unique_ptr<MaskJob> NewJob(const std::wstring& folder, const std::vector<IconRequest>& wanted) {
  auto job = std::make_unique<MaskJob>();
  job->folder = folder;
  for (const IconRequest& w : wanted) {
    if (!w.file || w.size <= 0 || FindIconMask(w.file, w.size)) continue;
    bool listed = false;
    for (const auto& m : job->wanted) listed = listed || (m.second == w.size && m.first == w.file);
    if (!listed) job->wanted.emplace_back(w.file, w.size);
  }
  job->made.resize(job->wanted.size());
  return job;
}

void StartHelpers(MaskJob& job, size_t most) {
  for (size_t t = 0; t < most; ++t) {
    try {
      job.threads.emplace_back([&job] { RunJob(job); });
    } catch (const std::system_error&) {
      break;  // no thread to be had: the UI thread makes the rest
    }
  }
}

// Ends `job` on this thread too and keeps its masks, in its order, that are not kept yet.
void FinishJob(MaskJob& job) {
  RunJob(job);
  for (std::thread& t : job.threads) t.join();
  job.threads.clear();
  for (IconMask& m : job.made)
    if (!FindIconMask(m.file, m.size)) MaskCache().push_back(std::move(m));
}

}  // namespace

void BeginIconMasks(const std::wstring& folder, const std::vector<IconRequest>& wanted) {
  std::unique_ptr<MaskJob>& pending = PendingJob();
  if (pending) FinishJob(*pending);
  pending = NewJob(folder, wanted);
  if (pending->wanted.empty()) {
    pending.reset();
    return;
  }
  StartHelpers(*pending, std::min<size_t>(kIconHelpers + 1, pending->wanted.size()));
}

void PrepareIconMasks(const std::wstring& folder, const std::vector<IconRequest>& wanted) {
  // Each mask is made apart from the others (the SVG library keeps no state between
  // documents); the cache itself is only touched here, in the requests' order.
  if (std::unique_ptr<MaskJob> pending = std::move(PendingJob())) FinishJob(*pending);
  std::unique_ptr<MaskJob> job = NewJob(folder, wanted);
  if (job->wanted.empty()) return;
  StartHelpers(*job, std::min<size_t>(kIconHelpers, (job->wanted.size() - 1) / 2));
  FinishJob(*job);
}

std::size_t IconMaskCount() { return MaskCache().size(); }

const IconMask& IconMaskAt(std::size_t index) { return MaskCache().at(index); }

void ComposeIconPixels(const std::wstring& folder, int width, int height, const IconLayer* layers,
                       std::size_t count, COLORREF colour, std::uint8_t* bgra) {
  const unsigned r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  for (std::size_t i = 0; i < count; ++i) {
    const IconLayer& layer = layers[i];
    if (!layer.file || layer.size <= 0) continue;
    const IconMask& m = GetIconMask(folder, layer.file, layer.size);
    for (int row = 0; row < m.size; ++row) {
      const int ty = layer.y + row;
      if (ty < 0 || ty >= height) continue;
      for (int col = 0; col < m.size; ++col) {
        const int tx = layer.x + col;
        const unsigned c = m.mask[static_cast<size_t>(row) * m.size + col];
        if (c == 0 || tx < 0 || tx >= width) continue;
        uint8_t* px = bgra + (static_cast<size_t>(ty) * width + tx) * 4;
        px[0] = static_cast<uint8_t>((b * c + 127) / 255);
        px[1] = static_cast<uint8_t>((g * c + 127) / 255);
        px[2] = static_cast<uint8_t>((r * c + 127) / 255);
        px[3] = static_cast<uint8_t>(c);
      }
    }
  }
}

HBITMAP ComposeIconBitmap(const std::wstring& folder, int width, int height, const IconLayer* layers,
                          std::size_t count, COLORREF colour) {
  if (width <= 0 || height <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return bitmap;
  std::fill_n(static_cast<std::uint8_t*>(bits), static_cast<size_t>(width) * height * 4, 0);
  ComposeIconPixels(folder, width, height, layers, count, colour, static_cast<std::uint8_t*>(bits));
  return bitmap;
}

ButtonCellMetrics ButtonMetrics(bool labels, int dpi) {
  auto px = [dpi](int dip) { return MulDiv(dip, dpi, 96); };
  ButtonCellMetrics m;
  m.iconSize = px(24);
  m.arrowSize = px(10);
  if (labels) {
    m.cellWidth = px(52);
    m.cellHeight = px(28);
    m.iconX = m.iconXWide = (m.cellWidth - m.iconSize) / 2;
    m.iconY = px(2);
  } else {
    m.cellWidth = px(36);
    m.cellHeight = m.iconSize;
    m.iconX = (m.cellWidth - m.iconSize) / 2;
  }
  m.arrowX = m.cellWidth - m.arrowSize;
  m.arrowY = (m.iconSize - m.arrowSize) / 2 + m.iconY;
  return m;
}

}  // namespace explorer
