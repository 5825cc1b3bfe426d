// Shell thumbnails of a file. First the freedesktop thumbnail cache, read only: the file's URI
// as GLib's g_filename_to_uri writes it, its MD5 under $XDG_CACHE_HOME/thumbnails/{large,
// x-large,xx-large,normal}/, taken only when the PNG's Thumb::URI and Thumb::MTime name this
// file as it is now. Else the file itself, decoded by the imaging component within a memory
// limit and reduced while it decodes. Either way the picture is fitted into the size asked
// and handed out as a 32-bit top-down DIB section.
#include <openssl/evp.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/imaging.h"
#include "platform/shell/shell.h"
#include "platform/shell/shell_files.h"
#include "platform/text/text.h"

namespace {

constexpr std::size_t kMaxCacheFileBytes = 16u << 20;
// Both sides capped at this keep a decoded cache picture to at most 2048 * 2048 * 4 bytes, which
// is 16 MiB.
constexpr std::uint32_t kMaxCacheSide = 2048;
constexpr std::uint64_t kDecodeMemoryBytes = 256ull << 20;

std::string FileUri(const std::string& osPath) {
  // GLib's path-safe set: unreserved characters and !$&'()*+,/:=@~.
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : osPath) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::strchr("-_.!~*'()/&=:@+$,", c) != nullptr;
    // strchr also finds the terminator of its set, so a zero byte would pass as safe without the
    // second test.
    if (safe && c != 0) {
      uri.push_back(static_cast<char>(c));
    } else {
      // Each other byte becomes three characters: a space gives %20, and the two UTF-8 bytes C3 A9
      // give %C3%A9. The hex case matters, because the result is both hashed and compared with
      // Thumb::URI byte for byte.
      uri.push_back('%');
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 15]);
    }
  }
  return uri;
}

std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!EVP_Digest(text.data(), text.size(), digest, &n, EVP_md5(), nullptr)) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

std::string CacheHome() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is ignored in favour of $HOME/.cache. An empty result makes GetImage
  // skip the cache and decode the file.
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) + "/.cache" : std::string();
}

struct Pixels {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> bgra;  // rows of width * 4 bytes
};

// Read position over a buffer it does not own; the string must stay alive and unchanged while
// libpng reads.
struct PngSource {
  const std::string* bytes;
  size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t size) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  // png_error does not return: it jumps back to the setjmp in ReadCachedThumbnail, so the copy
  // below never runs past the end of the buffer.
  if (src->offset + size > src->bytes->size()) png_error(png, "truncated");
  std::memcpy(out, src->bytes->data() + src->offset, size);
  src->offset += size;
}

void IgnoreWarning(png_structp, png_const_charp) {}

// A cache PNG that names this file at this modification time, as BGRA. libpng reads it (its
// row filters are the SIMD ones), within 2048 pixels a side and 8 MiB of ancillary chunks.
bool ReadCachedThumbnail(const std::string& file, const std::string& uri, long long mtime, Pixels* out) {
  std::string bytes;
  if (!plat::shellfs::ReadSmallFile(file, kMaxCacheFileBytes, &bytes)) return false;
  // png_sig_cmp gives 0 for a match. The signature is only looked at here, so the source starts at
  // offset 0 and libpng reads it again.
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8)) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngSource src{&bytes, 0};
  std::vector<png_bytep> rows;
  Pixels pixels;
  volatile bool ok = false;  // read after a longjmp out of libpng
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &src, ReadFromMemory);
    // An image over the limits fails in png_read_info, before any pixel buffer is sized from its
    // header.
    png_set_user_limits(png, kMaxCacheSide, kMaxCacheSide);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    png_textp texts = nullptr;
    int count = 0;
    // png_read_info stops at the image data, so only text chunks placed before it are seen. If
    // either key is missing its flag stays false and the file is refused.
    png_get_text(png, info, &texts, &count);
    bool uriOk = false, mtimeOk = false;
    for (int i = 0; i < count; ++i) {
      const std::string value(texts[i].text ? texts[i].text : "", texts[i].text ? texts[i].text_length : 0);
      if (!std::strcmp(texts[i].key, "Thumb::URI")) uriOk = value == uri;
      if (!std::strcmp(texts[i].key, "Thumb::MTime")) {
        char* end = nullptr;
        const long long v = std::strtoll(value.c_str(), &end, 10);
        // The whole value has to be a number: "1700000000" can match, while "1700000000.5" stops
        // at the dot and does not.
        mtimeOk = !value.empty() && end && !*end && v == mtime;
      }
    }
    if (uriOk && mtimeOk) {
      // These steps bring every PNG colour type to four bytes in B, G, R, A order: palettes and
      // low-depth grey are expanded, 16-bit samples cut to 8, and opaque alpha added where there
      // is none. They take effect in png_read_update_info, so the row size must be asked for after
      // it.
      png_set_expand(png);
      png_set_strip_16(png);
      png_set_gray_to_rgb(png);
      png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
      png_set_bgr(png);
      png_set_interlace_handling(png);
      png_read_update_info(png, info);
      pixels.width = png_get_image_width(png, info);
      pixels.height = png_get_image_height(png, info);
      // libpng writes a full row through each pointer below, so the row size must equal the width
      // * 4 bytes reserved for it.
      if (png_get_rowbytes(png, info) == static_cast<size_t>(pixels.width) * 4) {
        pixels.bgra.resize(static_cast<size_t>(pixels.width) * pixels.height * 4);
        rows.resize(pixels.height);
        // The pointers lead into the pixel buffer, which must not be resized until png_read_image
        // is done.
        for (std::uint32_t y = 0; y < pixels.height; ++y) rows[y] = &pixels.bgra[static_cast<size_t>(y) * pixels.width * 4];
        png_read_image(png, rows.data());
        ok = true;
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  // A refused or broken file leaves the caller's pixels alone, so GetImage can go on to the next
  // folder.
  if (ok) *out = std::move(pixels);
  return ok;
}

// Keeps the proportions and never enlarges. For 4000x3000 in a 256x256 box the factor is
// min(0.064, 0.0853), giving 256x192. For 5000x2 in 100x100 the height rounds to 0 and is raised
// to 1.
void FitSize(std::uint32_t w, std::uint32_t h, std::uint32_t boxW, std::uint32_t boxH, std::uint32_t* fw,
             std::uint32_t* fh) {
  if (w <= boxW && h <= boxH) {
    *fw = w;
    *fh = h;
    return;
  }
  const double s = std::min(static_cast<double>(boxW) / w, static_cast<double>(boxH) / h);
  *fw = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(w * s + 0.5));
  *fh = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(h * s + 0.5));
}

// Box-filtered reduction of BGRA pixels.
Pixels Reduce(Pixels&& in, std::uint32_t w, std::uint32_t h) {
  if (w == in.width && h == in.height) return std::move(in);
  Pixels out;
  out.width = w;
  out.height = h;
  out.bgra.resize(static_cast<size_t>(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint32_t y0 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(y) * in.height / h);
    // At least one row is taken, so the divisor n is never 0; the 64-bit product keeps large sizes
    // from wrapping.
    const std::uint32_t y1 = std::max(y0 + 1, static_cast<std::uint32_t>(static_cast<std::uint64_t>(y + 1) * in.height / h));
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t x0 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) * in.width / w);
      const std::uint32_t x1 = std::max(x0 + 1, static_cast<std::uint32_t>(static_cast<std::uint64_t>(x + 1) * in.width / w));
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::uint32_t sy = y0; sy < y1; ++sy)
        for (std::uint32_t sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 4; ++c) sum[c] += in.bgra[(static_cast<size_t>(sy) * in.width + sx) * 4 + c];
      // Adding n / 2 before dividing rounds to nearest: a sum of 10 over 4 pixels gives 3, not 2.
      const std::uint64_t n = static_cast<std::uint64_t>(y1 - y0) * (x1 - x0);
      for (int c = 0; c < 4; ++c)
        out.bgra[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
    }
  }
  return out;
}

// Made on first use and kept for the life of the process. A null result is kept too, so later
// calls fail without another try.
plat::imaging::Factory* Imaging() {
  static plat::imaging::Factory* factory = plat::imaging::CreateFactory();
  return factory;
}

bool DecodeFitted(const std::string& osPath, std::uint32_t boxW, std::uint32_t boxH, Pixels* out) {
  plat::imaging::Factory* factory = Imaging();
  if (!factory) return false;
  plat::imaging::DecodeLimits limits;
  limits.memoryBytes = kDecodeMemoryBytes;
  plat::shellfs::StallPoint(osPath);
  auto decoder = factory->CreateDecoderFromFilename(plat::Utf8ToWide(osPath), limits);
  if (!decoder || decoder->FrameCount() == 0) return false;
  std::unique_ptr<plat::imaging::Frame> frame = decoder->GetFrame(0);
  if (!frame || frame->Width() == 0 || frame->Height() == 0) return false;
  std::uint32_t w = 0, h = 0;
  FitSize(frame->Width(), frame->Height(), boxW, boxH, &w, &h);
  std::unique_ptr<plat::imaging::BitmapSource> reduced = frame->Reduced(w, h);
  // Without a reduced source the full frame is used. Both owners must outlive the conversion at
  // the end, since source and last only refer to them.
  plat::imaging::BitmapSource& source = reduced ? *reduced : static_cast<plat::imaging::BitmapSource&>(*frame);
  std::unique_ptr<plat::imaging::BitmapSource> scaled;
  plat::imaging::BitmapSource* last = &source;
  // The reduced source need not have the exact size wanted; the scaler covers the remaining
  // difference.
  if (source.Width() != w || source.Height() != h) {
    scaled = factory->CreateScaler(source, w, h, plat::imaging::Interpolation::Fant);
    if (!scaled) return false;
    last = scaled.get();
  }
  out->width = w;
  out->height = h;
  out->bgra.assign(static_cast<size_t>(w) * h * 4, 0);
  return plat::imaging::ConvertToPbgra(*last, out->bgra.data(), static_cast<size_t>(w) * 4);
}

HBITMAP ToDibSection(const Pixels& p) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(p.width);
  // A negative height makes the first row in memory the top one, as in Pixels. Rows of 32-bit
  // pixels need no padding, so one copy moves the whole picture.
  info.bmiHeader.biHeight = -static_cast<LONG>(p.height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return nullptr;
  std::memcpy(bits, p.bgra.data(), p.bgra.size());
  return bitmap;
}

// Holds the path and the modification time in whole seconds, both filled in by
// SHCreateItemFromParsingName before the object is handed out.
class ItemImageFactory : public IShellItemImageFactory {
 public:
  std::string path;
  long long mtime = 0;

  HRESULT GetImage(SIZE size, int, HBITMAP* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (size.cx <= 0 || size.cy <= 0) return E_INVALIDARG;
    const std::uint32_t boxW = static_cast<std::uint32_t>(size.cx), boxH = static_cast<std::uint32_t>(size.cy);
    Pixels pixels;
    bool ok = false;
    const std::string cache = CacheHome();
    if (!cache.empty()) {
      const std::string uri = FileUri(path);
      const std::string name = Md5Hex(uri) + ".png";
      // The first folder with a valid entry wins, whatever the box. As FitSize does not enlarge, a
      // 256-pixel entry asked for at 512 is returned at 256.
      for (const char* dir : {"large", "x-large", "xx-large", "normal"}) {
        if (ReadCachedThumbnail(cache + "/thumbnails/" + dir + "/" + name, uri, mtime, &pixels)) {
          ok = true;
          break;
        }
      }
    }
    if (ok) {
      std::uint32_t w = 0, h = 0;
      FitSize(pixels.width, pixels.height, boxW, boxH, &w, &h);
      pixels = Reduce(std::move(pixels), w, h);
    } else {
      ok = DecodeFitted(path, boxW, boxH, &pixels);
    }
    if (!ok) return E_FAIL;
    *out = ToDibSection(pixels);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
};

}  // namespace

// No reference count is kept: a single call destroys the object, and the pointer must not be used
// afterwards.
ULONG IShellItemImageFactory::Release() {
  delete this;
  return 0;
}

HRESULT SHCreateItemFromParsingName(const wchar_t* path, void*, IShellItemImageFactory** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!path || path[0] != L'/') return E_INVALIDARG;
  const std::string os = plat::WideToUtf8(path);
  struct stat st;
  if (!plat::shellfs::Stat(os, &st)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (!S_ISREG(st.st_mode)) return E_INVALIDARG;
  auto* f = new ItemImageFactory;
  f->path = os;
  // Taken once here, so GetImage compares cache entries with the time the file had when the item
  // was created.
  f->mtime = static_cast<long long>(st.st_mtim.tv_sec);
  *out = f;
  return S_OK;
}
