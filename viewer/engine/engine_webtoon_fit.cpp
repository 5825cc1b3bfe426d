// One page of the continuous strip: its bytes read under the process-wide read gate (at most
// two readers, first come first served), decoded close to the strip width (JPEG by DCT
// scaling), oriented, and reduced with Lanczos-3 when still much wider than the strip.
#include <algorithm>
#include <cmath>
#include <deque>

#include "core/base/perf_log.h"
#include "core/decode/dispatch.h"
#include "core/decode/extension_kind.h"
#include "core/decode/source.h"
#include "viewer/engine/engine.h"

namespace engine {

using vrellcore::CancelToken;
using vrellcore::DecodeStats;
using vrellcore::ImageData;
using vrellcore::IsCancelled;
using vrellcore::LoadImageFromMemory;
using vrellcore::LoadImageFromPath;
using vrellcore::LowerExtensionOf;
using vrellcore::ReadSourceBytes;
using vrellcore::ScaleMode;
using vrellcore::SharedBytes;

namespace {

// Reads one strip page, decodes it near the strip width and shrinks it further when the decoder
// leaves it too wide. FitDecodeWebtoonPage may take a slot from the read gate for the read alone;
// decoding and shrinking run after the slot is given back. The gate is one static object shared by
// its callers: a mutex guards a queue of tickets and a count of active readers, and a caller
// enters when its ticket is at the front and a slot is free. Each successful acquire needs one
// release.
struct ReadGate {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::uint64_t> tickets;
  std::uint64_t counter = 0;
  int active = 0;
};

ReadGate& Gate() {
  static ReadGate gate;
  return gate;
}

// Tall enough that the width is in practice the limiting side of the box: a 2000x60000 page fitted
// to width 800 is only 24000 high.
constexpr std::uint32_t kStripBoxHeight = 1048576;

}  // namespace

// Returns true holding a slot, or false holding nothing when cancelled while waiting. The turn is
// tested before the cancel flag, so a cancelled caller whose turn has come still enters and must
// release.
bool AcquireWebtoonReadGate(const std::atomic<bool>* cancel) {
  ReadGate& g = Gate();
  std::unique_lock<std::mutex> lock(g.mutex);
  const std::uint64_t ticket = ++g.counter;
  g.tickets.push_back(ticket);
  for (;;) {
    if (g.active < 2 && !g.tickets.empty() && g.tickets.front() == ticket) break;
    if (cancel && cancel->load()) {
      // A ticket left behind would reach the front with no thread to claim it and block the later
      // ones.
      g.tickets.erase(std::find(g.tickets.begin(), g.tickets.end(), ticket));
      lock.unlock();
      g.cv.notify_all();
      return false;
    }
    // Setting the cancel flag does not by itself signal the condition variable, so the wait wakes
    // every 20 ms to look at it.
    g.cv.wait_for(lock, std::chrono::milliseconds(20));
  }
  g.tickets.pop_front();
  ++g.active;
  // With one reader active a second slot is still open, so the new front ticket can be woken now
  // instead of at the next release.
  const bool others = g.active == 1 && !g.tickets.empty();
  lock.unlock();
  // The next ticket may enter too.
  if (others) g.cv.notify_all();
  return true;
}

void ReleaseWebtoonReadGate() {
  ReadGate& g = Gate();
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    if (g.active > 0) --g.active;
  }
  // Only the front ticket can proceed, and waking a single waiter might pick a different one.
  g.cv.notify_all();
}

void WebtoonReadGateCounts(int* active, std::size_t* waiting) {
  ReadGate& g = Gate();
  std::lock_guard<std::mutex> lock(g.mutex);
  if (active) *active = g.active;
  if (waiting) *waiting = g.tickets.size();
}

// On false, out is empty. A page that decodes but cannot be shrunk still returns true at its
// decoded size.
bool Engine::FitDecodeWebtoonPage(const std::wstring& path, std::int32_t index, std::uint32_t decodeWidth,
                                  std::uint32_t drawWidth, const CancelToken* token, bool useGate, ImageData& out,
                                  DecodeStats* stats, const char** shrinkName, double* shrinkMs) {
  if (shrinkName) *shrinkName = nullptr;
  if (shrinkMs) *shrinkMs = 0;
  out = ImageData();
  if (path.empty()) return false;
  DecodeStats local;
  DecodeStats& st = stats ? *stats : local;
  const std::uint32_t D = decodeWidth, W = drawWidth;

  if (useGate && !AcquireWebtoonReadGate(&stripStop)) return false;
  SharedBytes bytes;
  double readMs = 0, exMs = 0;
  const bool read = ReadSourceBytes(path, index, bytes, &readMs, &exMs, token, &archiveSource);
  // Released before the result is checked, so a failed read cannot keep the slot.
  if (useGate) ReleaseWebtoonReadGate();
  if (!read || !bytes.data) return false;
  st.extractMs = readMs + exMs;

  const std::uint8_t* b = bytes.data.get();
  // JPEG is recognised by its first bytes, whatever the extension says; a decode width of 0 asks
  // for the full size.
  const bool jpeg = D != 0 && bytes.size > 2 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
  const std::wstring ext = LowerExtensionOf(path);
  bool ok = jpeg ? LoadImageFromMemory(b, bytes.size, D, kStripBoxHeight, ScaleMode::Fit, out, &st, token, ext.c_str())
                 : LoadImageFromMemory(b, bytes.size, 0, 0, ScaleMode::Cover, out, &st, token, ext.c_str());
  ok = ok && out.IsValid();
  bool dctScaled = false;
  if (ok && jpeg) {
    const bool turbo = st.decoder && std::string_view(st.decoder) == "turbojpeg";
    if (turbo) {
      dctScaled = true;
    } else if (out.width < out.srcWidth && !IsCancelled(token)) {
      // Another decoder reduced the page its own way: decode it again at full size.
      perf::Log("webtoon", "fit-redo %ux%u want=%u orig=%ux%u method=%s", out.width, out.height, D, out.srcWidth,
                out.srcHeight, st.decoder ? st.decoder : "?");
      // Decoded into a separate picture, so if this pass fails the reduced one in out is kept.
      ImageData full;
      DecodeStats again;
      if (LoadImageFromMemory(b, bytes.size, 0, 0, ScaleMode::Cover, full, &again, token, ext.c_str()) &&
          full.IsValid())
        out = full;
    }
  }
  st.extractMs = readMs + exMs;
  bytes = SharedBytes();
  if (!ok) {
    out = ImageData();
    // Only a path without "::" gets the second try through LoadImageFromPath.
    if (path.find(L"::") != std::wstring::npos) return false;
    if (IsCancelled(token)) return false;
    if (!LoadImageFromPath(path, 0, 0, ScaleMode::Cover, out, &st, token, -1, &archiveSource) || !out.IsValid()) {
      out = ImageData();
      return false;
    }
  }

  out.ApplyOrientation();
  const bool reduced = out.srcWidth != 0 && out.width < out.srcWidth;
  const bool dctReduced = dctScaled && reduced;
  const char* name = nullptr;
  // Up to a quarter over the target is left alone: for D = 800, a width of 1000 stays and 1001 is
  // shrunk.
  if (D != 0 && out.width > D + D / 4) {
    const std::uint32_t T = (W != 0 && W < D) ? W : D;
    const std::uint32_t R = std::max(out.width, out.srcWidth);
    // The height comes from the source proportions, avoiding the rounding of the first reduction.
    // A 3000x9000 page decoded to 1125x3375 with T = 800 gets 9000 * 800 / 3000 = 2400 rows.
    const std::uint32_t H = (reduced && out.srcHeight != 0) ? out.srcHeight : out.height;
    std::uint64_t th = static_cast<std::uint64_t>(std::llround(static_cast<double>(H) * T / R));
    if (th > out.height) th = out.height;
    if (th == 0) th = 1;
    const double t0 = perf::NowMs();
    if (out.DownscaleLanczos(T, static_cast<unsigned>(th))) {
      if (shrinkMs) *shrinkMs = perf::NowMs() - t0;
      // Keeps the size from before the shrink, so the picture can still be recognised as reduced.
      out.srcWidth = R;
      out.srcHeight = H;
      name = dctReduced ? "dct+lanczos3" : "lanczos3";
    } else if (dctReduced) {
      name = "dct";
    }
  } else if (dctReduced) {
    name = "dct";
  }
  if (shrinkName) *shrinkName = name;
  return true;
}

}  // namespace engine
