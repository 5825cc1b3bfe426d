/*
 * Turns decoded BGRA pixels into the buffer an editor receives, and works out the names and
 * folders for the edited copy. Pixel data first passes through CopyPixelsTight or CropRegion,
 * which drop the source stride; the turning, mirroring and scaling functions then work on
 * PixelBuffer with rows packed at 4 × width. A caller crops before it turns, because the region is
 * given in source coordinates, and applies FitEditorLimits and BoxDownscale to the turned picture.
 * The functions share no state, and allocation failures in the buffer helpers come back as false.
 */
#include "viewer/integration/editor_prepare.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <new>

#include "core/base/extensions.h"
#include "platform/folders/folders.h"
#include "platform/text/text.h"

namespace integration {
namespace {

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return s;
}

bool Allocate(std::vector<std::uint8_t>& v, std::size_t n) {
  try {
    v.assign(n, 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The top byte is widened to unsigned before the shift, since shifting a value of 128 or more by
// 24 would reach an int's sign bit.
std::uint32_t U32Le(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24); }

std::wstring TrimSlashes(std::wstring s) {
  while (s.size() > 1 && s.back() == L'/') s.pop_back();
  return s;
}

// Both paths must already be resolved and trimmed, as the comparison is plain text. The character
// after the prefix has to be a slash, so "/tmpfoo" is not inside "/tmp"; the root "/" needs its
// own case because it already ends in one.
bool Within(const std::wstring& folder, const std::wstring& root) {
  if (root.empty()) return false;
  if (folder.compare(0, root.size(), root) != 0) return false;
  return folder.size() == root.size() || folder[root.size()] == L'/' || root == L"/";
}

}  // namespace

std::wstring FileNameOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring DirectoryOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L'/');
  if (slash == std::wstring::npos) return std::wstring();
  // A file directly under the root, such as "/a.jpg", gives "/" and not the empty string that
  // means no folder.
  return slash == 0 ? std::wstring(L"/") : path.substr(0, slash);
}

std::wstring ExtensionOf(const std::wstring& path) {
  // The folders go first, so that "/a.b/c" has no extension rather than "b/c".
  const std::wstring name = FileNameOf(path);
  const std::size_t dot = name.find_last_of(L'.');
  return dot == std::wstring::npos ? std::wstring() : Lower(name.substr(dot + 1));
}

// Expects a bare file name: given a path, a dot in a folder name could become the cutting point.
std::wstring StripExtension(const std::wstring& name) {
  const std::size_t dot = name.find_last_of(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::wstring SanitizeLeafName(const std::wstring& name) {
  std::wstring s = name;
  for (auto& c : s)
    if (c < 32 || c == L'"' || std::wcschr(L"*/:<>?\\|", c)) c = L'_';
  // The cut comes before the trimming of trailing spaces and dots, because shortening can expose
  // new ones at the end. A high surrogate left without its partner is dropped too.
  if (s.size() > 216) {
    s.resize(216);
    if (s.back() >= 0xD800 && s.back() <= 0xDBFF) s.pop_back();
  }
  while (!s.empty() && (s.back() == L' ' || s.back() == L'.')) s.pop_back();
  // A name made up of just dots and spaces ends up empty here and still needs a usable leaf.
  return s.empty() ? std::wstring(L"image") : s;
}

// Repeats until no marker is left at the end, so a copy of a copy does not pile up suffixes:
// "a-edit2-crop-edit" becomes "a-edit2", then "a".
std::wstring StripEditSuffixes(const std::wstring& name) {
  // The longer marker is tried first; otherwise "photo-crop-edit" would lose "-edit" and keep
  // "-crop".
  static const wchar_t* const kMarkers[] = {L"-crop-edit", L"-edit"};
  std::wstring s = name;
  for (bool again = true; again;) {
    again = false;
    for (const wchar_t* marker : kMarkers) {
      const std::size_t at = s.rfind(marker);
      if (at == std::wstring::npos) continue;
      bool digits = true;
      for (std::size_t i = at + std::wcslen(marker); i < s.size(); ++i)
        if (s[i] < L'0' || s[i] > L'9') digits = false;
      // Just digits may follow a marker, so "photo-edit12" is cut while "my-editor" stays whole.
      if (!digits) continue;
      s.resize(at);
      again = true;
      break;
    }
  }
  return s;
}

std::wstring SessionKey(const std::wstring& path, bool region, int left, int top, int right, int bottom) {
  std::wstring key = path;
  if (region) {
    // Four ints of up to 11 characters, four separators and the terminator need 49 places, so 64
    // hold any region.
    wchar_t tail[64];
    std::swprintf(tail, 64, L"|%d,%d,%d,%d", left, top, right, bottom);
    key += tail;
  }
  return key;
}

// The comparison is exact, so ext must be lower case and without its dot, as ExtensionOf returns
// it.
bool IsSlowDecodeExtension(const std::wstring& ext) {
  if (vrellcore::IsRawExtension(ext)) return true;
  for (const wchar_t* e : {L"heic", L"heif", L"hif", L"avif", L"avifs", L"jxl"})
    if (ext == e) return true;
  return false;
}

// Content takes precedence over the extension: a JPEG named "x.png" counts as lossy. Bytes that
// are neither JPEG nor WebP fall through to the extension list.
bool IsLossySource(const std::wstring& ext, const std::uint8_t* bytes, std::size_t size) {
  if (bytes) {
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return true;
    if (size >= 16 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0) {
      const std::size_t end = size < 65536 ? size : 65536;
      // Walks the WebP chunks from the end of the 12-byte header until one names the coding; a
      // file with neither chunk in the scanned range counts as lossless.
      for (std::size_t at = 12; at + 8 <= end;) {
        const std::uint32_t chunk = U32Le(bytes + at + 4);
        if (std::memcmp(bytes + at, "VP8 ", 4) == 0) return true;
        if (std::memcmp(bytes + at, "VP8L", 4) == 0) return false;
        // Chunks are padded to even length, so a 5-byte payload advances 8 + 5 + 1 = 14 bytes. The
        // 64-bit constant keeps a huge chunk size from wrapping the sum.
        at += 8ull + chunk + (chunk & 1);
      }
      return false;
    }
  }
  for (const wchar_t* e : {L"jpg", L"jpeg", L"jpe", L"jfif", L"jif", L"jfi", L"jiff", L"heic", L"heif", L"hif", L"avif", L"avifs"})
    if (ext == e) return true;
  return false;
}

bool CopyPixelsTight(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
                     PixelBuffer& out) {
  if (width == 0 || height == 0 || !pixels) return false;
  const std::size_t row = 4ull * width;
  // Filled separately and moved at the end, so out keeps its old content on failure.
  PixelBuffer copy;
  if (!Allocate(copy.bytes, row * height)) return false;
  // Reads just the visible part of each row, so the last row needs no padding behind it, which
  // matters when CropRegion passes a pointer into the middle of a picture.
  for (std::uint32_t y = 0; y < height; ++y) std::memcpy(copy.bytes.data() + y * row, pixels + y * stride, row);
  copy.width = width;
  copy.height = height;
  out = std::move(copy);
  return true;
}

bool RotateQuarterTurns(PixelBuffer& image, int quarterTurns) {
  // Negative turns wrap to their clockwise equal: -1 gives 3.
  const int n = ((quarterTurns % 4) + 4) % 4;
  const std::size_t w = image.width, h = image.height;
  // An empty or undersized buffer is left alone and still reported as success; false is kept for a
  // failed allocation.
  if (n == 0 || w == 0 || h == 0 || image.bytes.size() < w * h * 4) return true;
  std::vector<std::uint8_t> out;
  if (!Allocate(out, w * h * 4)) return false;
  const auto* src = reinterpret_cast<const std::uint32_t*>(image.bytes.data());
  auto* dst = reinterpret_cast<std::uint32_t*>(out.data());
  if (n == 2) {
    for (std::size_t i = 0; i < w * h; ++i) dst[i] = src[w * h - 1 - i];
  } else {
    // Output is h wide and w high.
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        // One turn is clockwise: in a 2 × 3 picture the pixel at (0, 0) lands at (2, 0), the top
        // right corner of the 3 × 2 result.
        const std::size_t ox = n == 1 ? h - 1 - y : y;
        const std::size_t oy = n == 1 ? x : w - 1 - x;
        dst[oy * h + ox] = src[y * w + x];
      }
    image.width = static_cast<std::uint32_t>(h);
    image.height = static_cast<std::uint32_t>(w);
  }
  image.bytes = std::move(out);
  return true;
}

bool BoxDownscale(PixelBuffer& image, std::uint32_t newWidth, std::uint32_t newHeight) {
  const std::uint64_t w = image.width, h = image.height;
  if (newWidth == 0 || newHeight == 0 || image.bytes.size() < w * h * 4 || (newWidth >= w && newHeight >= h)) return true;
  std::vector<std::uint8_t> out;
  if (!Allocate(out, 4ull * newWidth * newHeight)) return false;
  std::vector<std::uint64_t> sums(4ull * newWidth);
  std::vector<std::uint32_t> columns(newWidth);
  // Counts how many source columns fall into each output column, with the same formula as the
  // summing loop below; the two must agree or the averages go wrong. From 5 columns to 2 the
  // counts are 3 and 2.
  for (std::uint64_t x = 0; x < w; ++x) ++columns[x * newWidth / w];
  for (std::uint64_t m = 0; m < newHeight; ++m) {
    // Bands meet without gap or overlap when shrinking: 5 rows to 2 give rows 0 to 1 and 2 to 4.
    const std::uint64_t t = m * h / newHeight;
    std::uint64_t b = (m + 1) * h / newHeight;
    if (b < t + 1) b = t + 1;
    if (b > h) b = h;
    std::fill(sums.begin(), sums.end(), 0);
    for (std::uint64_t y = t; y < b; ++y) {
      const std::uint8_t* row = image.bytes.data() + y * w * 4;
      for (std::uint64_t x = 0; x < w; ++x) {
        const std::uint64_t ox = x * newWidth / w;
        for (int c = 0; c < 4; ++c) sums[ox * 4 + c] += row[x * 4 + c];
      }
    }
    for (std::uint64_t ox = 0; ox < newWidth; ++ox) {
      // The number of source pixels in this box; adding half of it before dividing rounds to the
      // nearest value.
      const std::uint64_t n = (b - t) * columns[ox];
      for (int c = 0; c < 4; ++c)
        out[(m * newWidth + ox) * 4 + c] = n ? static_cast<std::uint8_t>((sums[ox * 4 + c] + n / 2) / n) : 0;
    }
  }
  image.bytes = std::move(out);
  image.width = newWidth;
  image.height = newHeight;
  return true;
}

// One factor serves both sides, the smaller of the side and area limits. For 20000 × 10000 the
// side allows about 0.819 and the area about 0.707, which gives 14142 × 7071.
void FitEditorLimits(std::uint32_t width, std::uint32_t height, std::uint32_t* outWidth, std::uint32_t* outHeight) {
  double s = 1;
  const std::uint32_t larger = width > height ? width : height;
  if (larger > kEditorMaxSide) s = std::min(1.0, static_cast<double>(kEditorMaxSide) / larger);
  const std::uint64_t area = static_cast<std::uint64_t>(width) * height;
  if (area > kEditorMaxArea) s = std::min(s, std::sqrt(static_cast<double>(kEditorMaxArea) / static_cast<double>(area)));
  if (s >= 1) {
    *outWidth = width;
    *outHeight = height;
    return;
  }
  std::uint64_t W = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::floor(width * s)));
  std::uint64_t H = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::floor(height * s)));
  // Corrects floating-point results that still land above a limit; sides stop at 1.
  while (std::max(W, H) > kEditorMaxSide || W * H > kEditorMaxArea) {
    if (W > 1) --W;
    if (H > 1) --H;
  }
  *outWidth = static_cast<std::uint32_t>(W);
  *outHeight = static_cast<std::uint32_t>(H);
}

const char* CropRegion(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width, std::uint32_t height,
                       std::uint32_t sourceWidth, std::uint32_t sourceHeight, int left, int top, int right, int bottom,
                       PixelBuffer& out) {
  // The region is in source pixels while the buffer may be a reduced decode, so the edges are
  // scaled to the buffer first.
  const double fx = sourceWidth == 0 || sourceWidth == width ? 1.0 : static_cast<double>(width) / sourceWidth;
  const double fy = sourceHeight == 0 || sourceHeight == height ? 1.0 : static_cast<double>(height) / sourceHeight;
  // Limits the value while it is still a double, so the conversion to an integer stays in range.
  auto clamp = [](double v, std::uint32_t hi) {
    if (v < 0) return 0LL;
    if (v > hi) return static_cast<long long>(hi);
    return static_cast<long long>(v);
  };
  // Rounds outwards so that partly covered pixels are kept: at scale 0.25, left 10 and right 21
  // become 2 and 6. Right and bottom are exclusive.
  const long long x0 = clamp(std::floor(left * fx), width), x1 = clamp(std::ceil(right * fx), width);
  const long long y0 = clamp(std::floor(top * fy), height), y1 = clamp(std::ceil(bottom * fy), height);
  // Also catches reversed edges and regions wholly outside the picture, which clamp to the same
  // edge.
  if (x1 - x0 <= 0 || y1 - y0 <= 0) return "region-empty";
  if (!CopyPixelsTight(pixels + y0 * stride + x0 * 4, static_cast<std::uint32_t>(x1 - x0),
                       static_cast<std::uint32_t>(y1 - y0), stride, out))
    return "alloc";
  return nullptr;
}

void MirrorHorizontal(PixelBuffer& image) {
  auto* p = reinterpret_cast<std::uint32_t*>(image.bytes.data());
  // Reverses whole 4-byte pixels, so the channel order within each stays as it was.
  for (std::size_t y = 0; y < image.height; ++y) std::reverse(p + y * image.width, p + (y + 1) * image.width);
}

void MirrorVertical(PixelBuffer& image) {
  const std::size_t row = 4ull * image.width;
  // Stops at half the height; the middle row of an odd height stays in place.
  for (std::size_t i = 0; i < image.height / 2; ++i)
    std::swap_ranges(image.bytes.begin() + i * row, image.bytes.begin() + (i + 1) * row,
                     image.bytes.begin() + (image.height - 1 - i) * row);
}

// Adding 45 rounds to the nearest quarter, and the last remainder wraps the top of the circle: 359
// gives 4, then 0, while -90 becomes 270 and gives 3.
int QuarterTurnsOf(int rotationDegrees) { return ((((rotationDegrees % 360) + 360) % 360) + 45) / 90 % 4; }

std::wstring LongPathOf(const std::wstring& path) {
  if (path.empty()) return path;
  char* real = ::realpath(plat::WideToUtf8(path).c_str(), nullptr);
  if (!real) return path;
  std::wstring out = plat::Utf8ToWide(real);
  // realpath allocated this buffer with malloc, so it must be freed here.
  std::free(real);
  return out;
}

bool IsTempOrRecycleFolder(const std::wstring& folder) {
  // Folder and roots are both resolved, so a symbolic link to or from a temporary folder does not
  // hide the match.
  const std::wstring f = TrimSlashes(LongPathOf(folder));
  std::vector<std::wstring> roots;
  for (const char* var : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
    const char* v = std::getenv(var);
    // Unset, empty or relative values are skipped.
    if (v && *v == '/') roots.push_back(TrimSlashes(LongPathOf(plat::Utf8ToWide(v))));
  }
  roots.push_back(TrimSlashes(LongPathOf(L"/tmp")));
  roots.push_back(TrimSlashes(LongPathOf(L"/var/tmp")));
  for (const auto& r : roots)
    if (Within(f, r)) return true;
  // The home Trash and the Trash folders at the top of other mounts.
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::wstring homeTrash;
  if (data && *data == '/') homeTrash = plat::Utf8ToWide(data) + L"/Trash";
  else if (home && *home == '/') homeTrash = plat::Utf8ToWide(home) + L"/.local/share/Trash";
  if (!homeTrash.empty() && Within(f, TrimSlashes(LongPathOf(homeTrash)))) return true;
  const std::wstring uid = std::to_wstring(::getuid());
  for (const std::wstring& marker : {L"/.Trash/" + uid, L"/.Trash-" + uid}) {
    const std::size_t at = f.find(marker);
    // The marker must end at a path component, so for user 1000 the folder "/.Trash-10001" does
    // not match.
    if (at != std::wstring::npos && (at + marker.size() == f.size() || f[at + marker.size()] == L'/')) return true;
  }
  return false;
}

std::wstring PicturesFolder() { return plat::PicturesDir(); }

bool FolderWritable(const std::wstring& folder) {
  struct stat st {};
  const std::string f = plat::WideToUtf8(folder);
  if (::stat(f.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Creating an entry in a directory takes search permission as well as write permission.
  return ::faccessat(AT_FDCWD, f.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace integration
