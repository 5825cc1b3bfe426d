// The animation player's pixels: composing resident frames onto the canvas, fetching
// streamed frames, and uploading a frame into the one reused device bitmap.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/base/frame_rect.h"
#include "core/base/perf_log.h"
#include "platform/gfx/device_context.h"
#include "viewer/views/anim_player.h"

namespace views {

namespace {

// A stride of 0 stands for packed rows of 4 bytes a pixel.
uint32_t RowPitch(const vrellcore::ImageData& image) {
  return image.stride != 0 ? image.stride : image.width * 4;
}

// The pitch test ensures that a row really holds the width * 4 bytes that the copies and blits
// read from it.
bool HasPixels(const vrellcore::ImageData& image) {
  return image.pixels && image.width != 0 && image.height != 0 && RowPitch(image) >= image.width * 4;
}

}  // namespace

void AnimPlayer::BlitFrame(size_t frame) {
  if (frame >= set.frames.size() || canvas.empty()) return;
  const vrellcore::AnimFrame& f = set.frames[frame];
  if (!HasPixels(f.image)) return;
  auto* dst = reinterpret_cast<uint32_t*>(canvas.data());
  const auto mode = static_cast<vrellcore::BlitMode>(f.blend);
  const uint32_t w = f.image.width, h = f.image.height, pitch = RowPitch(f.image);
  const uint8_t* src = f.image.pixels.get();
  if (pitch == w * 4) {
    vrellcore::BlitFrameRect(dst, set.canvasWidth, set.canvasHeight, reinterpret_cast<const uint32_t*>(src), f.x, f.y,
                             w, h, mode);
    return;
  }
  // Rows with padding go one at a time (the blit reads packed rows).
  std::vector<uint32_t> row;
  // Only a pitch that is no multiple of 4 needs the copy, since later rows then start off a 32-bit
  // boundary: with 3 pixels and a pitch of 14, row 1 starts at byte 14. With a pitch of 16 the
  // rows are read in place.
  if (pitch % 4 != 0) row.resize(w);
  for (uint32_t r = 0; r < h; ++r) {
    // The 64-bit sum cannot wrap for a large y, and past this test f.y + r is below the canvas
    // height.
    if (static_cast<uint64_t>(f.y) + r >= set.canvasHeight) break;
    const uint8_t* line = src + static_cast<size_t>(r) * pitch;
    const uint32_t* packed = reinterpret_cast<const uint32_t*>(line);
    if (!row.empty()) {
      std::memcpy(row.data(), line, static_cast<size_t>(w) * 4);
      packed = row.data();
    }
    vrellcore::BlitFrameRect(dst, set.canvasWidth, set.canvasHeight, packed, f.x, f.y + r, w, 1, mode);
  }
}

void AnimPlayer::ClearFrame(size_t frame) {
  if (frame >= set.frames.size() || canvas.empty()) return;
  const vrellcore::AnimFrame& f = set.frames[frame];
  vrellcore::ClearFrameRect(reinterpret_cast<uint32_t*>(canvas.data()), set.canvasWidth, set.canvasHeight, f.x, f.y,
                            f.image.width, f.image.height);
}

// The area under a frame with disposal 3 must be saved before the blit covers it. There is one
// save buffer, so an earlier save is given up first, and restoreFrame names the frame only when
// the save succeeded.
void AnimPlayer::DrawFrame(size_t frame) {
  restoreFrame = SIZE_MAX;
  if (frame < set.frames.size() && set.frames[frame].disposal == 3 && !canvas.empty()) {
    const vrellcore::AnimFrame& f = set.frames[frame];
    if (HasPixels(f.image) &&
        vrellcore::SaveFrameRect(reinterpret_cast<const uint32_t*>(canvas.data()), set.canvasWidth, set.canvasHeight,
                                 f.x, f.y, f.image.width, f.image.height, restoreRect))
      restoreFrame = frame;
  }
  BlitFrame(frame);
}

// Disposal 2 clears the frame's area and 3 puts the saved pixels back, but only if the save
// belongs to this frame; otherwise the canvas stays as it is. The save is spent either way.
void AnimPlayer::DisposeFrame(size_t frame) {
  if (frame >= set.frames.size() || canvas.empty()) return;
  const vrellcore::AnimFrame& f = set.frames[frame];
  if (f.disposal == 2) ClearFrame(frame);
  if (f.disposal == 3 && restoreFrame == frame)
    vrellcore::RestoreFrameRect(reinterpret_cast<uint32_t*>(canvas.data()), set.canvasWidth, set.canvasHeight, f.x,
                                f.y, f.image.width, f.image.height, restoreRect);
  restoreFrame = SIZE_MAX;
}

// Starts from a canvas of zero bytes with frame 0 drawn, the state ComposeTo builds on. When
// memory runs out it returns false, and Start then gives up the animation.
bool AnimPlayer::BeginComposition() {
  const size_t bytes = static_cast<size_t>(set.canvasWidth) * set.canvasHeight * 4;
  try {
    canvas.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  restoreFrame = SIZE_MAX;
  DrawFrame(0);
  composedFrame = 0;
  return true;
}

bool AnimPlayer::ComposeTo(size_t a) {
  if (canvas.empty() || a >= set.frames.size()) return false;
  // The dirty rectangle and the whole-canvas flag stay as the last composition left them.
  if (a == composedFrame) return true;
  wholeCanvasChanged = false;
  // One step forward touches only the area the old frame's disposal changed and the area of the
  // new frame, so their union is enough to upload. An old frame at 0,0 and a new one at 20,5, both
  // 10 by 10, give 0,0 to 30,15.
  if (a == composedFrame + 1) {
    const vrellcore::AnimFrame& p = set.frames[composedFrame];
    const vrellcore::AnimFrame& f = set.frames[a];
    bool haveRect = false;
    AnimDirtyRect r;
    // Other disposals leave the old frame's pixels standing, so its area needs no upload.
    if (p.disposal == 2 || p.disposal == 3) {
      DisposeFrame(composedFrame);
      if (p.image.width != 0 && p.image.height != 0) {
        r = {static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), static_cast<int32_t>(p.x + p.image.width),
             static_cast<int32_t>(p.y + p.image.height)};
        haveRect = true;
      }
    }
    DrawFrame(a);
    if (f.image.width != 0 && f.image.height != 0) {
      const AnimDirtyRect fr{static_cast<int32_t>(f.x), static_cast<int32_t>(f.y),
                             static_cast<int32_t>(f.x + f.image.width), static_cast<int32_t>(f.y + f.image.height)};
      if (haveRect) {
        r = {std::min(r.left, fr.left), std::min(r.top, fr.top), std::max(r.right, fr.right),
             std::max(r.bottom, fr.bottom)};
      } else {
        r = fr;
      }
      haveRect = true;
    }
    composedFrame = a;
    // With neither area known the rectangle is empty, so the whole canvas is uploaded instead.
    if (!haveRect) wholeCanvasChanged = true;
    dirtyRect = r;
    return true;
  }
  // A jump: from the nearest snapshot at or before the frame when that helps, else on from
  // what the canvas holds (forwards) or from frame 0.
  const vrellcore::AnimKeyframe* key = nullptr;
  // A snapshot of a frame that restores the previous picture lacks what it covered.
  for (const vrellcore::AnimKeyframe& k : set.keyframes)
    if (k.frameIndex <= a && (!key || k.frameIndex > key->frameIndex) && k.frameIndex < set.frames.size() &&
        set.frames[k.frameIndex].disposal != 3)
      key = &k;
  // Going back always means a restart; going forwards, only a snapshot beyond the current frame
  // saves work. From frame 50 to 90 with snapshots at 32 and 64, it loads 64 and draws 65 to 90;
  // from 50 to 60 it goes on from the canvas.
  if (a < composedFrame || (key && key->frameIndex > composedFrame)) {
    const size_t bytes = canvas.size();
    // The copy below reads a full canvas row per line, so a snapshot of another size or with short
    // rows is passed over and composition restarts at frame 0.
    const bool usable = key && key->canvas.pixels && key->canvas.width == set.canvasWidth &&
                        key->canvas.height == set.canvasHeight && RowPitch(key->canvas) >= set.canvasWidth * 4;
    if (usable) {
      const size_t row = static_cast<size_t>(set.canvasWidth) * 4, pitch = RowPitch(key->canvas);
      for (uint32_t y = 0; y < set.canvasHeight; ++y)
        std::memcpy(canvas.data() + y * row, key->canvas.pixels.get() + y * pitch, row);
      composedFrame = key->frameIndex;
      // The saved area came from the canvas contents just overwritten and must not be restored
      // onto the snapshot.
      restoreFrame = SIZE_MAX;
    } else {
      std::memset(canvas.data(), 0, bytes);
      DrawFrame(0);
      composedFrame = 0;
    }
  }
  // Each frame is disposed of before the next is drawn, so a snapshot has to show its frame drawn
  // but not yet disposed of. When the snapshot is the wanted frame itself, the loop does nothing.
  for (size_t k = composedFrame + 1; k <= a; ++k) {
    DisposeFrame(k - 1);
    DrawFrame(k);
  }
  composedFrame = a;
  wholeCanvasChanged = true;
  return true;
}

// Returns the one reused bitmap, so an earlier returned pointer may show the new pixels too.
// currentFrame moves only after a successful upload; on nullptr the player still counts the old
// frame as current.
plat::gfx::BitmapPtr AnimPlayer::FrameBitmap(plat::gfx::DeviceContext* dc, unsigned deviceGeneration, size_t f) {
  if (f >= frameCount) return nullptr;
  if (set.stream) {
    vrellcore::ImageData frame;
    // A frame the stream can't give yet ends here; OnTimer and FetchOrPend take that as a reason
    // to poll.
    if (!set.stream->TryGetFrame(f, frame)) return nullptr;
    plat::gfx::BitmapPtr b = UploadFrame(dc, deviceGeneration, frame, nullptr);
    if (b) {
      streamFrame = frame;
      currentFrame = f;
    }
    return b;
  }
  if (fullFrames) {
    const vrellcore::ImageData& image = set.frames[f].image;
    if (!image.pixels || image.width == 0 || image.height == 0) return nullptr;
    plat::gfx::BitmapPtr b = UploadFrame(dc, deviceGeneration, image, nullptr);
    if (b) currentFrame = f;
    return b;
  }
  // A partial upload is right only on a bitmap that already holds the previous composition, hence
  // the same device generation and canvas size.
  const bool partial =
      bitmap && bitmapGeneration == deviceGeneration && bitmapWidth == set.canvasWidth && bitmapHeight == set.canvasHeight;
  if (!ComposeTo(f)) return nullptr;
  vrellcore::ImageData whole;
  // The canvas outlives the upload; the record only describes it.
  whole.pixels = std::shared_ptr<uint8_t[]>(std::shared_ptr<uint8_t[]>(), canvas.data());
  whole.width = set.canvasWidth;
  whole.height = set.canvasHeight;
  whole.stride = set.canvasWidth * 4;
  plat::gfx::BitmapPtr b =
      UploadFrame(dc, deviceGeneration, whole, partial && !wholeCanvasChanged ? &dirtyRect : nullptr);
  if (b) currentFrame = f;
  return b;
}

plat::gfx::BitmapPtr AnimPlayer::UploadFrame(plat::gfx::DeviceContext* dc, unsigned deviceGeneration,
                                             const vrellcore::ImageData& image, const AnimDirtyRect* dirty) {
  if (!dc || !HasPixels(image)) return nullptr;
  // Rows are the picture's own stride apart: decoders may pad them.
  const uint32_t pitch = RowPitch(image);
  const uint8_t* pixels = image.pixels.get();
  if (bitmap && bitmapGeneration == deviceGeneration && bitmapWidth == image.width && bitmapHeight == image.height) {
    HRESULT hr;
    // An empty rectangle, or one reaching outside the picture, falls back to copying everything.
    if (dirty && dirty->left >= 0 && dirty->top >= 0 && dirty->left < dirty->right && dirty->top < dirty->bottom &&
        static_cast<uint32_t>(dirty->right) <= image.width && static_cast<uint32_t>(dirty->bottom) <= image.height) {
      const plat::gfx::RectU r{static_cast<uint32_t>(dirty->left), static_cast<uint32_t>(dirty->top),
                               static_cast<uint32_t>(dirty->right), static_cast<uint32_t>(dirty->bottom)};
      // The source starts at the rectangle's first pixel but still advances by the whole picture's
      // pitch.
      const uint8_t* src = pixels + static_cast<size_t>(r.top) * pitch + static_cast<size_t>(r.left) * 4;
      hr = bitmap->CopyFromMemory(&r, src, pitch);
    } else {
      hr = bitmap->CopyFromMemory(nullptr, pixels, pitch);
    }
    if (SUCCEEDED(hr)) return bitmap;
    bitmap.reset();
    // With the bitmap reset, this call takes the creation path below, so it recurses only once.
    return UploadFrame(dc, deviceGeneration, image, nullptr);
  }
  // The old bitmap is let go before the new one is made. If creation fails, the empty pointer
  // makes the next call try again, whatever size and generation are still recorded.
  bitmap.reset();
  plat::gfx::BitmapPtr created;
  const HRESULT hr = dc->CreateBitmap({image.width, image.height}, pixels, pitch,
                                      plat::gfx::PixelFormat::Bgra8Premultiplied, {}, nullptr, created);
  if (FAILED(hr) || !created) return nullptr;
  bitmap = std::move(created);
  bitmapGeneration = deviceGeneration;
  bitmapWidth = image.width;
  bitmapHeight = image.height;
  perf::Log("upload", "anim-bmp create %ux%u gen=%u", image.width, image.height, deviceGeneration);
  return bitmap;
}

}  // namespace views
