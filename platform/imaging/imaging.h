#pragma once
// The imaging component: a codec-neutral decoder over the Debian codec libraries, shaped
// like the platform component the decoding core was designed for. A decoder answers its
// container and frame count; a frame delivers rows top-down in its native pixel format
// together with its colour contexts; a scaler reduces any source while streaming its
// rows; the converter produces premultiplied 8-bit BGRA.
//
// Row access: CopyRows may be asked for any rows, but sources that stream (PNG, JPEG,
// TIFF strips) are fastest when rows are asked in increasing order; asking an earlier row
// restarts their decode. No source holds a full-size picture it does not need.
#include <atomic>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat::imaging {

// Pixel-format identifier (the layout of a GUID).
struct PixelFormat {
  uint32_t d1 = 0;
  uint16_t d2 = 0, d3 = 0;
  uint8_t d4[8] = {};
  bool operator==(const PixelFormat& o) const;
  bool operator!=(const PixelFormat& o) const { return !(*this == o); }
};

// The formats this component produces or names.
extern const PixelFormat kFormat32bppBGRA;       // straight alpha
extern const PixelFormat kFormat32bppPBGRA;      // premultiplied
extern const PixelFormat kFormat32bppBGR;        // opaque, fourth byte ignored
extern const PixelFormat kFormat128bppRGBAFloat;
extern const PixelFormat kFormat128bppPRGBAFloat;
extern const PixelFormat kFormat128bppRGBFloat;
extern const PixelFormat kFormat96bppRGBFloat;
extern const PixelFormat kFormat64bppRGBAHalf;
extern const PixelFormat kFormat64bppPRGBAHalf;
extern const PixelFormat kFormat64bppRGBHalf;
extern const PixelFormat kFormat48bppRGBHalf;
extern const PixelFormat kFormat32bppRGBE;
extern const PixelFormat kFormat64bppRGBAFixedPoint;
extern const PixelFormat kFormat64bppRGBFixedPoint;
extern const PixelFormat kFormat48bppRGBFixedPoint;
extern const PixelFormat kFormat128bppRGBAFixedPoint;
extern const PixelFormat kFormat128bppRGBFixedPoint;
extern const PixelFormat kFormat96bppRGBFixedPoint;

// Bytes per pixel of a format this component knows (0 for others).
uint32_t BytesPerPixel(const PixelFormat& f);

// What one decode may spend. memoryBytes bounds the working memory a codec holds at once
// for a frame beside the caller's output (whole-frame expansions, strip and band buffers,
// coefficient arrays): a frame that would need more is refused. stop, when set, is asked
// by every long loop (rows, strips, scans, frames skipped); true ends the work with a
// failure.
struct DecodeLimits {
  uint64_t memoryBytes = 0x80000000ull;
  std::function<bool()> stop;
  bool Stopped() const { return stop && stop(); }
};

enum class Container { Unknown, Bmp, Png, Gif, Ico, Jpeg, Tiff, JpegXr };
const char* ContainerName(Container c);

// HighQualityCubic: Catmull-Rom over the whole 32-bit source, read at once (the editor's
// resize); the others stream rows.
enum class Interpolation { Linear, Fant, HighQualityCubic };

class BitmapSource {
 public:
  virtual ~BitmapSource() = default;
  virtual uint32_t Width() const = 0;
  virtual uint32_t Height() const = 0;
  virtual PixelFormat Format() const = 0;
  // Rows [y, y + count) in Format() into buffer (rows stride bytes apart).
  virtual bool CopyRows(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) = 0;
  // The same picture made smaller while decoding (JPEG's DCT scaling): the smallest size
  // the codec can make that still covers minW x minH, as a source of its own. Null when
  // the codec cannot make one smaller than Width() x Height(). The scaler reduces from it.
  virtual std::unique_ptr<BitmapSource> Reduced(uint32_t minW, uint32_t minH);
  // True when row y is known, without decoding it, to be one pixel (in Format()) repeated
  // across the row, which is then written to pixel: rows a run-length stream never
  // enters, rows outside a frame's rectangle. Asking does not move a streaming source.
  // The scaler takes such rows without copying them. False (the default): not known.
  virtual bool UniformRow(uint32_t y, uint8_t* pixel);
  // True when float or half samples hold the file's own encoding (sRGB unless its profile
  // says otherwise) rather than linear light, as TIFF's float samples do: they map to bytes
  // as they stand, with no transfer step. False (the default): linear light.
  virtual bool DisplayEncoded() const { return false; }
};

class Frame : public BitmapSource {
 public:
  // The embedded colour profiles of the frame (ICC bytes), in container order.
  virtual const std::vector<std::vector<uint8_t>>& ColorContexts() const = 0;
};

class Decoder {
 public:
  virtual ~Decoder() = default;
  // The limits this decoder and its frames keep, shared with them; a caller may lower
  // memoryBytes once it knows the size of its output, before it reads rows.
  DecodeLimits& Limits() { return *limits_; }
  std::shared_ptr<DecodeLimits> limits_ = std::make_shared<DecodeLimits>();
  virtual Container ContainerFormat() const = 0;
  virtual uint32_t FrameCount() const = 0;
  virtual std::unique_ptr<Frame> GetFrame(uint32_t index) = 0;
};

// The process's codec registry; reference counted like the component it stands in for.
class Factory {
 public:
  void AddRef();
  void Release();
  // The bytes must outlive the decoder. Null when no codec takes them. The decoder and
  // its frames keep to the limits.
  std::unique_ptr<Decoder> CreateDecoderFromMemory(const uint8_t* data, size_t size, const DecodeLimits& limits = {});
  // The file is mapped read-only for the decoder's lifetime.
  std::unique_ptr<Decoder> CreateDecoderFromFilename(const std::wstring& path, const DecodeLimits& limits = {});
  // The scaler asks stop (when set) every 64 source rows it pulls.
  std::unique_ptr<BitmapSource> CreateScaler(BitmapSource& source, uint32_t width, uint32_t height,
                                             Interpolation mode, std::function<bool()> stop = {});

 private:
  friend Factory* CreateFactory();
  Factory() = default;
  std::atomic<int> refs_{1};
};

// A new factory with one reference (null when it cannot be made).
Factory* CreateFactory();

// Produces the whole source as premultiplied 8-bit BGRA (rows pulled in order). Float
// and half samples are clipped to 0..1 and encoded as sRGB, or taken as they stand where
// the source says they are display-encoded. stop (when set) is asked
// every 64 rows; true fails the conversion.
bool ConvertToPbgra(BitmapSource& source, uint8_t* out, size_t stride, const std::function<bool()>& stop = {});

// Test hook: the most bytes any one row-source buffer of this component held since the
// last reset (the scaler's promise is that this stays far below a full-size picture).
uint64_t PeakRowBufferBytes();
void ResetPeakRowBufferBytes();
void NoteRowBufferBytes(uint64_t bytes);

// Test hook: how many times the TIFF reader began decoding a strip (read on scanline by
// scanline, whole, or through libtiff's RGBA interface, which decodes the strip from its
// first row for each ask) since the last reset.
uint64_t TiffRgbaReads();
void ResetTiffRgbaReads();

}  // namespace plat::imaging
