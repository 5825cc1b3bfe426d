// The pictures of the tiles on the view's device: system icons from the icon theme (or the
// program's own fallbacks), the engine's thumbnails and the probed thumbnails of playlist
// items, each uploaded once when first drawn and cached; and the tile labels' text format.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/decode/decode_context.h"
#include "core/decode/source.h"
#include "platform/shell/shell.h"
#include "platform/text/text.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/engine/engine.h"
#include "viewer/foundation/lang.h"

using app::AppContext;

namespace browser {

namespace {

// Not a hard limit: ProbeThumbBitmap keeps what the current paint has used, even beyond this
// number.
constexpr std::size_t kProbeBitmapCap = 500;
constexpr int kJumboIconPx = 256;

// One step of 64-bit FNV-1a: the byte is mixed in first, then the multiplication spreads it.
std::uint64_t Fnv(std::uint64_t h, std::uint8_t b) { return (h ^ b) * 0x100000001b3ull; }

// Searching backwards from position 0 can match only at the start, so the rest of the name is not
// scanned.
bool HasPrefix(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool IsArchiveIcon(const std::string& name) {
  for (const char* part : {"zip", "rar", "7z", "tar", "compressed", "archive", "cbz", "cbr", "lha", "lzh", "egg"})
    if (name.find(part) != std::string::npos) return true;
  return false;
}

// The program's own icon for the kind of the name.
std::wstring ShippedIcon(const std::string& name) {
  const char* kind = "file";
  // "folder" and "user-home" give the folder picture, "image-png" the image picture, and a name
  // that fits no kind keeps "file".
  if (name == "folder" || HasPrefix(name, "user-") || name == "computer") kind = "folder";
  else if (HasPrefix(name, "image-")) kind = "image";
  else if (IsArchiveIcon(name)) kind = "archive";
  const std::wstring folder = foundation::ProgramIconsFolder();
  // The empty path goes through IconFileFor to IconToImage, which answers it with an invalid
  // image.
  if (folder.empty()) return {};
  return folder + L"/tile_" + plat::Utf8ToWide(kind) + L".svg";
}

}  // namespace

// Hashes the key as UTF-16 units, low byte first, so the value before the final cast is the same
// whether wchar_t has 16 or 32 bits.
std::size_t BrowserPathHash::operator()(const std::wstring& key) const {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (wchar_t wc : key) {
    const std::uint32_t c = static_cast<std::uint32_t>(wc);
    auto unit = [&h](std::uint16_t u) {
      h = Fnv(h, static_cast<std::uint8_t>(u & 0xFF));
      h = Fnv(h, static_cast<std::uint8_t>(u >> 8));
    };
    // A code point past the 16-bit range becomes its surrogate pair: U+1F600 is hashed as D83D,
    // then DE00.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      unit(static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
      unit(static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      unit(static_cast<std::uint16_t>(c));
    }
  }
  return static_cast<std::size_t>(h);
}

std::size_t BrowserIndexHash::operator()(int key) const {
  std::uint64_t h = 0xcbf29ce484222325ull;
  const std::uint32_t v = static_cast<std::uint32_t>(key);
  // Takes the bytes by shifting, lowest first, so the result doesn't depend on the machine's byte
  // order.
  for (int i = 0; i < 4; ++i) h = Fnv(h, static_cast<std::uint8_t>(v >> (8 * i)));
  return static_cast<std::size_t>(h);
}

// Tries the theme's icon of that very name, then the theme's generic image or archive icon, and
// last the program's own picture. The result can still be empty when there is no folder of program
// icons.
std::wstring IconFileFor(const std::string& iconName, int size) {
  std::string path = plat::ShellIconFile(iconName, size);
  if (path.empty() && HasPrefix(iconName, "image-")) path = plat::ShellIconFile("image-x-generic", size);
  if (path.empty() && IsArchiveIcon(iconName)) path = plat::ShellIconFile("package-x-generic", size);
  if (!path.empty()) return plat::Utf8ToWide(path);
  return ShippedIcon(iconName);
}

vrellcore::ImageData IconToImage(const std::wstring& file, int size) {
  vrellcore::ImageData image;
  if (file.empty() || size <= 0) return image;
  vrellcore::DecodeThreadContext& dc = vrellcore::ThreadDecodeContext();
  // The colour mode belongs to the thread's decode context, which other decodes on this thread
  // share. It is switched for this one load and put back before the result is looked at, so a
  // failed load restores it too.
  const auto mode = dc.colorMode;
  dc.colorMode = vrellcore::SrgbArtifact;
  const bool ok = vrellcore::LoadImageFromPath(file, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size),
                                               vrellcore::ScaleMode::Cover, image, nullptr, nullptr, -1, nullptr);
  dc.colorMode = mode;
  // The stride test guarantees four bytes for each pixel of a row, which the alpha loops below
  // rely on.
  if (!ok || !image.IsValid() || image.stride < image.width * 4) return vrellcore::ImageData();
  // An icon whose alpha is zero everywhere has no alpha channel: it is drawn opaque.
  bool anyAlpha = false;
  for (std::uint32_t y = 0; y < image.height && !anyAlpha; ++y) {
    const std::uint8_t* row = image.pixels.get() + static_cast<std::size_t>(y) * image.stride;
    for (std::uint32_t x = 0; x < image.width; ++x)
      if (row[x * 4 + 3] != 0) {
        anyAlpha = true;
        break;
      }
  }
  if (!anyAlpha) {
    // The pixels are held by a shared pointer and may have other holders, so the alpha is written
    // into a copy.
    std::shared_ptr<std::uint8_t[]> copy(new std::uint8_t[static_cast<std::size_t>(image.stride) * image.height]);
    std::memcpy(copy.get(), image.pixels.get(), static_cast<std::size_t>(image.stride) * image.height);
    for (std::uint32_t y = 0; y < image.height; ++y)
      for (std::uint32_t x = 0; x < image.width; ++x)
        copy[static_cast<std::size_t>(y) * image.stride + x * 4 + 3] = 255;
    image.pixels = std::move(copy);
  }
  image.orientation = 1;
  return image;
}

// Returns the cached bitmap or makes it on first use. A failure is cached as null as well, so an
// icon that can't be loaded is not looked up again at every paint.
plat::gfx::BitmapPtr BrowserWindow::SystemIconBitmap(AppContext& ctx, plat::gfx::DeviceContext* dc, int iconIndex) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (iconIndex < 0 || !dc) return nullptr;
  const auto hit = b.iconBitmaps.find(iconIndex);
  if (hit != b.iconBitmaps.end()) return hit->second;
  const std::string name = plat::ShellIconName(iconIndex);
  vrellcore::ImageData image = IconToImage(IconFileFor(name, kJumboIconPx), kJumboIconPx);
  if (!image.IsValid()) {
    // The second try uses the standard icon size at the window's DPI: 32 pixels at 96, 48 at 144.
    // The lower bound of 1 keeps the size valid for IconToImage.
    const int standard = std::max(1, 32 * b.dpi / 96);
    image = IconToImage(IconFileFor(name, standard), standard);
  }
  plat::gfx::BitmapPtr bitmap;
  if (image.IsValid()) bitmap = browser::host::UploadBitmap(dc, image);
  b.iconBitmaps[iconIndex] = bitmap;
  return bitmap;
}

// The cache is keyed by the file's index in the list, so an entry holds good only while that index
// means the same file.
plat::gfx::BitmapPtr BrowserWindow::EngineThumbBitmap(AppContext& ctx, plat::gfx::DeviceContext* dc, int index) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (index < 0 || !dc) return nullptr;
  const auto hit = b.thumbBitmaps.find(index);
  if (hit != b.thumbBitmaps.end()) return hit->second;
  vrellcore::ImageData thumb;
  // Nothing is cached when the engine has no thumbnail yet, so a later paint asks again.
  if (!browser::host::EngineOf(ctx) ||
      !browser::host::EngineOf(ctx)->TryGetThumb(static_cast<std::uint32_t>(index), thumb) || !thumb.IsValid())
    return nullptr;
  plat::gfx::BitmapPtr bitmap = browser::host::UploadBitmap(dc, thumb);
  if (bitmap) b.thumbBitmaps[index] = bitmap;
  return bitmap;
}

// A newly probed image comes before a cached bitmap of the same path and replaces it. Without
// either the result is null.
plat::gfx::BitmapPtr BrowserWindow::ProbeThumbBitmap(AppContext& ctx, plat::gfx::DeviceContext* dc,
                                                     const std::wstring& path) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!dc) return nullptr;
  const auto pending = b.probeImages.find(path);
  if (pending != b.probeImages.end()) {
    plat::gfx::BitmapPtr bitmap = browser::host::UploadBitmap(dc, pending->second);
    // The decoded pixels are let go even when the upload failed, so the same image is not tried
    // again.
    b.probeImages.erase(pending);
    if (!bitmap) return nullptr;
    // At the cap, every bitmap not used under the current paint serial goes. With 500 cached and
    // 30 of them used in this paint, 470 are dropped and the new one makes 31.
    if (b.probeBitmaps.size() >= kProbeBitmapCap) {
      for (auto it = b.probeBitmaps.begin(); it != b.probeBitmaps.end();)
        it = it->second.stamp != b.playlistPaintSerial ? b.probeBitmaps.erase(it) : std::next(it);
    }
    b.probeBitmaps[path] = ProbeBitmap{bitmap, b.playlistPaintSerial};
    return bitmap;
  }
  const auto hit = b.probeBitmaps.find(path);
  if (hit == b.probeBitmaps.end()) return nullptr;
  // Marks the bitmap as used in this paint, which spares it if a later tile of the same paint
  // triggers the clearing above.
  hit->second.stamp = b.playlistPaintSerial;
  return hit->second.bitmap;
}

void BrowserWindow::EnsureLabelFormat(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  // 12 pixels at 96 DPI, so 18 at 144.
  const float size = 12.0f * static_cast<float>(b.dpi) / 96.0f;
  const std::wstring family = foundation::UiFontName();
  // Made again only when the font or the size has changed; the small tolerance absorbs float
  // rounding.
  if (b.labelFormatMade && b.labelFormat.family == family && std::abs(b.labelFormat.sizePx - size) <= 0.01f) return;
  plat::gfx::TextFormat f;
  f.family = family;
  f.sizePx = size;
  f.weight = 400;
  f.italic = false;
  // DrawKeptLabel accepts only these settings: both alignments 1, no wrapping, and the ellipsis
  // on. With others it returns false for every label and no kept picture is used.
  f.hAlign = 1;
  f.vAlign = 1;
  f.wrap = false;
  f.trimEllipsis = true;
  b.labelFormat = f;
  b.labelFormatMade = true;
}

}  // namespace browser
