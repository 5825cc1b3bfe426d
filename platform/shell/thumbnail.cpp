// Shell thumbnails of a file. First the freedesktop thumbnail cache, read only: the file's URI
// as GLib's g_filename_to_uri writes it, its MD5 under $XDG_CACHE_HOME/thumbnails/{large,
// x-large,xx-large,normal}/, taken only when the PNG's Thumb::URI and Thumb::MTime name this
// file as it is now. Else the file itself, decoded by the imaging component within a memory
// limit and reduced while it decodes. Either way the picture is fitted into the size asked
// and handed out as a 32-bit top-down DIB section.
#include <openssl/evp.h>
#include <spng.h>

#include <algorithm>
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
constexpr std::uint32_t kMaxCacheSide = 2048;
constexpr std::uint64_t kDecodeMemoryBytes = 256ull << 20;

std::string FileUri(const std::string& osPath) {
  // GLib's path-safe set: unreserved characters and !$&'()*+,/:=@~.
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : osPath) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::strchr("-_.!~*'()/&=:@+$,", c) != nullptr;
    if (safe && c != 0) {
      uri.push_back(static_cast<char>(c));
    } else {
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
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) + "/.cache" : std::string();
}

struct Pixels {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> bgra;  // rows of width * 4 bytes
};

// A cache PNG that names this file at this modification time, as BGRA.
bool ReadCachedThumbnail(const std::string& file, const std::string& uri, long long mtime, Pixels* out) {
  std::string bytes;
  if (!plat::shellfs::ReadSmallFile(file, kMaxCacheFileBytes, &bytes)) return false;
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  if (!ctx) return false;
  spng_set_image_limits(ctx.get(), kMaxCacheSide, kMaxCacheSide);
  spng_set_chunk_limits(ctx.get(), 1u << 20, 8u << 20);
  if (spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) return false;
  spng_ihdr ihdr;
  if (spng_get_ihdr(ctx.get(), &ihdr)) return false;
  // 8-bit RGB and RGBA (what thumbnailers write) decode in their own layout, which libspng
  // copies row by row; other layouts go through its conversion to RGBA.
  const bool rgba8 = ihdr.bit_depth == 8 && ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  const bool rgb8 = ihdr.bit_depth == 8 && ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR;
  const int fmt = rgba8 || rgb8 ? SPNG_FMT_PNG : SPNG_FMT_RGBA8;
  size_t size = 0;
  if (spng_decoded_image_size(ctx.get(), fmt, &size)) return false;
  std::vector<std::uint8_t> rgba(size);
  if (spng_decode_image(ctx.get(), rgba.data(), size, fmt, rgb8 || rgba8 ? 0 : SPNG_DECODE_TRNS)) return false;
  std::uint32_t count = 0;
  if (spng_get_text(ctx.get(), nullptr, &count) || count == 0) return false;
  std::vector<spng_text> texts(count);
  if (spng_get_text(ctx.get(), texts.data(), &count)) return false;
  bool uriOk = false, mtimeOk = false;
  for (const spng_text& t : texts) {
    const std::string value(t.text ? t.text : "", t.text ? t.length : 0);
    if (!std::strcmp(t.keyword, "Thumb::URI")) uriOk = value == uri;
    if (!std::strcmp(t.keyword, "Thumb::MTime")) {
      char* end = nullptr;
      const long long v = std::strtoll(value.c_str(), &end, 10);
      mtimeOk = !value.empty() && end && !*end && v == mtime;
    }
  }
  if (!uriOk || !mtimeOk) return false;
  out->width = ihdr.width;
  out->height = ihdr.height;
  const size_t pixels = static_cast<size_t>(ihdr.width) * ihdr.height;
  const size_t step = rgb8 ? 3 : 4;
  if (rgba.size() < pixels * step) return false;
  out->bgra.resize(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = &rgba[i * step];
    std::uint8_t* q = &out->bgra[i * 4];
    q[0] = p[2];
    q[1] = p[1];
    q[2] = p[0];
    q[3] = rgb8 ? 255 : p[3];
  }
  return true;
}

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
    const std::uint32_t y1 = std::max(y0 + 1, static_cast<std::uint32_t>(static_cast<std::uint64_t>(y + 1) * in.height / h));
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t x0 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) * in.width / w);
      const std::uint32_t x1 = std::max(x0 + 1, static_cast<std::uint32_t>(static_cast<std::uint64_t>(x + 1) * in.width / w));
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::uint32_t sy = y0; sy < y1; ++sy)
        for (std::uint32_t sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 4; ++c) sum[c] += in.bgra[(static_cast<size_t>(sy) * in.width + sx) * 4 + c];
      const std::uint64_t n = static_cast<std::uint64_t>(y1 - y0) * (x1 - x0);
      for (int c = 0; c < 4; ++c)
        out.bgra[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
    }
  }
  return out;
}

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
  plat::imaging::BitmapSource& source = reduced ? *reduced : static_cast<plat::imaging::BitmapSource&>(*frame);
  std::unique_ptr<plat::imaging::BitmapSource> scaled;
  plat::imaging::BitmapSource* last = &source;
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
  f->mtime = static_cast<long long>(st.st_mtim.tv_sec);
  *out = f;
  return S_OK;
}
