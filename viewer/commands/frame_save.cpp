// Saving the current frame of an animation as a PNG file beside its source (10078).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "platform/fs/file_api.h"
#include "platform/fs/safe_file.h"
#include "platform/gfx/png_writer.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/path_utils.h"
#include "viewer/foundation/lang.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/views_host.h"

using app::AppContext;

namespace commands {

using foundation::Lang;
using views::AnimPlayer;

namespace {

// The frame's rows packed tightly (w*4 bytes each); false when there is no resident frame.
bool CopyResidentFrame(AppContext& ctx, std::vector<uint8_t>& buf, unsigned& w, unsigned& h) {
  AnimPlayer& a = views::host::AnimPlayerOf(ctx);
  // A streamed set or a player without frames is refused here, before the output arguments are
  // touched.
  if (a.frameCount == 0 || a.set.stream) return false;
  const uint8_t* src = nullptr;
  size_t stride = 0;
  if (a.fullFrames) {
    if (a.currentFrame >= a.set.frames.size()) return false;
    const vrellcore::ImageData& f = a.set.frames[a.currentFrame].image;
    if (!f.IsValid()) return false;
    src = f.pixels.get();
    w = f.width;
    h = f.height;
    // Stored rows can be longer than w * 4 bytes, so the source keeps its own stride for the copy
    // below.
    stride = f.stride;
  } else {
    // Without full frames the picture exists only once ComposeTo has built it, so the canvas is
    // read after that call succeeds.
    if (!a.ComposeTo(a.currentFrame) || a.canvas.empty() || a.set.canvasWidth == 0 || a.set.canvasHeight == 0)
      return false;
    src = a.canvas.data();
    w = a.set.canvasWidth;
    h = a.set.canvasHeight;
    stride = static_cast<size_t>(w) * 4;
  }
  // Widening to size_t first keeps the product out of 32-bit arithmetic; a 640x480 frame takes 640
  // * 480 * 4 = 1228800 bytes.
  buf.resize(static_cast<size_t>(w) * h * 4);
  // Going row by row drops the padding: with w = 100 and a stride of 416, row 2 is read at byte
  // 832 and written at byte 800.
  for (unsigned y = 0; y < h; ++y) std::memcpy(&buf[static_cast<size_t>(y) * w * 4], src + y * stride, size_t{w} * 4);
  return true;
}

bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

// The rows must be packed without padding, as CopyResidentFrame leaves them, because the stride
// passed on is width * 4. False means that either the encoding or the file replacement failed.
bool WritePngFile(const std::wstring& path, const void* pixels, unsigned width, unsigned height) {
  std::string png;
  if (!plat::gfx::EncodePngPremultiplied(static_cast<const uint8_t*>(pixels), width, height, width * 4, png))
    return false;
  // An existing file is replaced in one step, never left half-written.
  return plat::ReplaceFileContents(path, png.data(), png.size());
}

void SaveAnimationFrame(AppContext& ctx) {
  std::vector<uint8_t> buf;
  unsigned w = 0, h = 0;
  const AnimPlayer& player = views::host::AnimPlayerOf(ctx);
  if (!CopyResidentFrame(ctx, buf, w, h)) {
    perf::Log("nav", "anim frame-save refused frames=%zu (no resident frame)", player.frameCount);
    commands::Toast(ctx, "Cmd.AnimFrameSaveFailed", 2000);
    return;
  }
  const int current = views::host::CurrentIndex(ctx);
  std::wstring source = current >= 0 ? views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(current)) : L"";
  // Reached with no current list entry as well as with an entry whose path is empty.
  if (source.empty()) source = commands::host::DocPath(ctx);
  std::wstring folder, name;
  std::wstring archive, inner;
  // For an archive entry the PNG goes beside the archive but is named after the entry: x/clip.gif
  // inside C:\a\pics.zip gives the folder C:\a and the name clip.gif.
  if (archivepath::SplitEntryPath(source, &archive, &inner)) {
    const auto slash = archive.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? L"." : archive.substr(0, slash);
    const auto innerSlash = inner.find_last_of(L"\\/");
    name = innerSlash == std::wstring::npos ? inner : inner.substr(innerSlash + 1);
  } else {
    const auto slash = source.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? L"." : source.substr(0, slash);
    name = slash == std::wstring::npos ? source : source.substr(slash + 1);
  }
  const auto dot = name.rfind(L'.');
  const std::wstring stem = dot == std::wstring::npos ? name : name.substr(0, dot);
  wchar_t number[32];
  // Names count frames from 1 with at least three digits, so frame index 0 of clip.gif becomes
  // clip_f001.png.
  std::swprintf(number, 32, L"_f%03zu", player.currentFrame + 1);
  std::wstring candidate = folder + L"/" + stem + number + L".png";
  int i = 2;
  // The first repeat is tried as " (2)". The loop also ends when the numbers run out, so the last
  // candidate has to be tested once more afterwards.
  for (; Exists(candidate) && i <= 99; ++i) candidate = folder + L"/" + stem + number + L" (" + std::to_wstring(i) + L").png";
  // Every name up to (99) taken: nothing is written over.
  const bool free = !Exists(candidate);
  const bool ok = free && WritePngFile(candidate, buf.data(), w, h);
  perf::Log("nav", "anim frame-save %ux%u frame=%zu ok=%d -> %ls", w, h, player.currentFrame, ok ? 1 : 0,
            candidate.c_str());
  if (!ok) {
    commands::Toast(ctx, "Cmd.AnimFrameSaveFailed", 2000);
    return;
  }
  commands::ToastText(ctx, std::wstring(Lang("Cmd.AnimFrameSaved")) + L" — " + FileNameOf(candidate), 2000);
}

}  // namespace commands
