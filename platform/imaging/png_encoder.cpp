// PNG through libpng: RGB, RGBA or an 8-bit palette with its transparency (PLTE + tRNS); the
// profile in iCCP, EXIF in eXIf, XMP in an iTXt "XML:com.adobe.xmp" and comments in tEXt.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <vector>

#include "platform/imaging/encode_sink.h"
#include "platform/imaging/image_encode.h"

namespace plat::imaging {
namespace {

// Handed to libpng as its I/O pointer; failed tells EncodePng whether an error came from writing
// to fd or from elsewhere.
struct PngSink {
  int fd;
  bool failed = false;
};

void WriteData(png_structp png, png_bytep data, png_size_t size) {
  auto* s = static_cast<PngSink*>(png_get_io_ptr(png));
  if (!detail::WriteFully(s->fd, data, size)) {
    s->failed = true;
    png_error(png, "write");
  }
}
// Nothing to flush: WriteData buffers nothing of its own.
void FlushData(png_structp) {}
void OnWarning(png_structp, png_const_charp) {}
// libpng requires that its error handler not return, so this jumps to the setjmp in EncodePng.
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

}  // namespace

// Returns an empty string on success, "write" when the output could not be written and "encode"
// for other failures.
std::string EncodePng(int fd, const EncodePixels& px, const EncodeExtras& extras) {
  if (!px.data || px.width == 0 || px.height == 0 || (px.channels != 1 && px.channels != 3 && px.channels != 4))
    return "encode";
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!png) return "encode";
  png_infop info = png_create_info_struct(png);
  PngSink sink{fd};
  // setjmp returns 0 on the first pass; a later png_error comes back here with 1, and this branch
  // frees the structures.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return sink.failed ? "write" : "encode";
  }
  png_set_write_fn(png, &sink, WriteData, FlushData);
  png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
  // Errors that libpng holds to be recoverable become warnings, which OnWarning drops, so a
  // questionable ancillary chunk need not cost the picture.
  png_set_benign_errors(png, 1);
  const int colorType = px.channels == 1 ? PNG_COLOR_TYPE_PALETTE : px.channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
  png_set_IHDR(png, info, px.width, px.height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (extras.dpi > 0) {
    // Dots per inch to dots per metre, rounded: 72 * 10000 / 254 is 2834.6, and adding 0.5 before
    // the cut gives 2835.
    const png_uint_32 perMetre = png_uint_32(extras.dpi * 10000.0 / 254.0 + 0.5);
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  }
  std::vector<png_color> plte;
  std::vector<png_byte> trns;
  if (px.channels == 1) {
    // PLTE needs at least one entry, so an empty palette becomes a single opaque black; entries
    // past 256 are ignored.
    const size_t count = px.palette.empty() ? 1 : std::min<size_t>(px.palette.size(), 256);
    plte.resize(count);
    trns.resize(count, 255);
    // tRNS may be shorter than PLTE, the rest counting as opaque: alphas 255, 0, 255, 128, 255
    // give 4 entries, and with 255 throughout no tRNS is written.
    size_t lastTranslucent = 0;
    for (size_t i = 0; i < px.palette.size() && i < count; ++i) {
      const uint32_t c = px.palette[i];
      plte[i] = png_color{png_byte(c >> 16), png_byte(c >> 8), png_byte(c)};
      trns[i] = png_byte(c >> 24);
      if (trns[i] != 255) lastTranslucent = i + 1;
    }
    png_set_PLTE(png, info, plte.data(), int(count));
    if (lastTranslucent) png_set_tRNS(png, info, trns.data(), int(lastTranslucent), nullptr);
  }
  if (extras.icc && !extras.icc->empty())
    png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, extras.icc->data(), png_uint_32(extras.icc->size()));
  std::vector<png_text> texts;
  // png_text takes its key as a non-const char*, so the keys live in strings rather than literals.
  std::string xmpKey = "XML:com.adobe.xmp", commentKey = "Comment";
  if (const MetadataBlocks* m = extras.metadata) {
    if (!m->exif.empty()) png_set_eXIf_1(png, info, png_uint_32(m->exif.size()), const_cast<png_bytep>(m->exif.data()));
    if (!m->xmp.empty()) {
      png_text t{};
      t.compression = PNG_ITXT_COMPRESSION_NONE;
      t.key = xmpKey.data();
      t.text = const_cast<char*>(m->xmp.data());
      t.itxt_length = m->xmp.size();
      t.lang = nullptr;
      t.lang_key = nullptr;
      texts.push_back(t);
    }
    for (const std::string& comment : m->comments) {
      png_text t{};
      t.compression = PNG_TEXT_COMPRESSION_NONE;
      t.key = commentKey.data();
      t.text = const_cast<char*>(comment.data());
      t.text_length = comment.size();
      texts.push_back(t);
    }
  }
  if (!texts.empty()) png_set_text(png, info, texts.data(), int(texts.size()));
  png_write_info(png, info);
  // The pixels come in BGR or BGRA order while PNG stores RGB; palette rows are indexes with no
  // order to swap.
  if (px.channels != 1) png_set_bgr(png);
  for (uint32_t y = 0; y < px.height; ++y) png_write_row(png, const_cast<png_bytep>(px.data + size_t(y) * px.stride));
  // Every chunk went out before the image data; handing the info again would write eXIf twice.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return {};
}

}  // namespace plat::imaging
