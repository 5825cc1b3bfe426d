/*
 * Decodes an animation, prints its frame count, form, canvas and delays, and on request writes
 * each frame as a numbered PNG. A decoded set has one of two forms: a stream, whose frames are
 * polled for while the playhead moves, or resident frames held in memory. Resident frames are
 * written directly when each covers the whole canvas, and otherwise composed one after another
 * through AnimPlayer.
 */
#include "bench/pellavo-decode/anim_mode.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "bench/pellavo-decode/tool_common.h"
#include "core/decode/anim_decode.h"
#include "viewer/views/anim_player.h"

using views::AnimPlayer;

using namespace vrellcore;

namespace {

// The limit applies to each frame separately, since the deadline is set anew inside the frame
// loop.
constexpr double kStreamWaitMs = 30000;

// Pads the index to four digits, so prefix "out" and frame 7 give "out-0007.png" and names sort in
// frame order up to 9999.
std::string FramePath(const std::string& prefix, size_t i) {
  char num[16];
  std::snprintf(num, sizeof num, "-%04zu.png", i);
  return prefix + num;
}

// The canvas of the player as a picture record (the player keeps the bytes).
ImageData CanvasImage(AnimPlayer& p) {
  ImageData d;
  // Aliasing an empty shared_ptr gives a pointer that owns nothing and frees nothing, so the
  // record is valid only while the player's canvas stays allocated.
  d.pixels = std::shared_ptr<uint8_t[]>(std::shared_ptr<uint8_t[]>(), p.canvas.data());
  d.width = p.set.canvasWidth;
  d.height = p.set.canvasHeight;
  d.stride = d.width * 4;
  return d;
}

// The stream's frames in the player's order: ask for frame k, then move the playhead on.
bool WriteStreamFrames(AnimStream& s, const std::string& prefix) {
  const size_t n = s.FrameCount();
  s.SetPlayhead(0);
  for (size_t i = 0; i < n; ++i) {
    ImageData frame;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(kStreamWaitMs);
    while (!s.TryGetFrame(i, frame)) {
      if (s.Failed() || std::chrono::steady_clock::now() > until) {
        std::fprintf(stderr, "pellavo-decode: stream frame %zu not produced%s\n", i, s.Failed() ? " (failed)" : "");
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!WritePng(FramePath(prefix, i), frame)) return false;
    // The playhead wraps as in a loop: with 3 frames it goes 1, 2, then back to 0 after the last.
    s.SetPlayhead((i + 1) % n);
  }
  return true;
}

bool WriteResidentFrames(AnimPlayer& p, const std::string& prefix) {
  const size_t n = p.set.frames.size();
  if (p.fullFrames) {
    for (size_t i = 0; i < n; ++i)
      if (!WritePng(FramePath(prefix, i), p.set.frames[i].image)) return false;
    return true;
  }
  if (!p.BeginComposition()) return false;
  for (size_t i = 0; i < n; ++i) {
    // Each composed frame lands in the same canvas, so it must be written before the next
    // ComposeTo.
    if (!p.ComposeTo(i) || !WritePng(FramePath(prefix, i), CanvasImage(p))) return false;
  }
  return true;
}

}  // namespace

int RunAnimMode(const std::vector<uint8_t>& bytes, const std::string& framesPrefix) {
  // An empty input still gets a one-byte buffer, so the decoder receives a non-null pointer with
  // size 0.
  std::shared_ptr<uint8_t[]> shared(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
  if (!bytes.empty()) std::memcpy(shared.get(), bytes.data(), bytes.size());
  AnimSet set;
  const bool ok = DecodeAnimation(shared, bytes.size(), set, nullptr);
  // Drops this function's reference; from here the buffer lives only if the decoded set kept one.
  shared.reset();
  if (!ok) {
    std::printf("anim frames=0 mode=none canvas=0x0\n");
    return 1;
  }
  const size_t n = set.stream ? set.stream->FrameCount() : set.frames.size();
  std::printf("anim frames=%zu mode=%s canvas=%ux%u\n", n, set.stream ? "stream" : "resident", set.canvasWidth,
              set.canvasHeight);
  std::string delays = "delays=";
  for (size_t i = 0; i < n; ++i) {
    if (i) delays += ',';
    delays += std::to_string(set.stream ? set.stream->FrameDelayMs(i) : static_cast<int>(set.frames[i].delayMs));
  }
  std::printf("%s\n", delays.c_str());
  if (framesPrefix.empty()) return 0;
  if (set.stream) return WriteStreamFrames(*set.stream, framesPrefix) ? 0 : 1;
  AnimPlayer player;
  // The set is moved from here on, which is why n was read and the stream case returned earlier.
  player.set = std::move(set);
  player.frameCount = n;
  // One frame that blends, sits off the origin or differs in size from the canvas is enough to
  // send the whole set through composition.
  player.fullFrames = true;
  for (const AnimFrame& f : player.set.frames)
    if (f.blend != 0 || f.x != 0 || f.y != 0 || f.image.width != player.set.canvasWidth ||
        f.image.height != player.set.canvasHeight)
      player.fullFrames = false;
  return WriteResidentFrames(player, framesPrefix) ? 0 : 1;
}
