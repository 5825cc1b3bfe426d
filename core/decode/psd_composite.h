#pragma once
// A PSD or PSB picture's merged image read row by row, from its bytes or straight from its
// file, and reduced while the rows arrive into blocks of k x k pixels (png_reduce.h): what is
// held is the reduced picture, one row of each channel used and a buffered window on each
// channel's data, whatever the canvas. It serves raw and run-length (PackBits) merged images
// of 8 or 16 bits in greyscale, RGB and CMYK, an RGB picture with the alpha channel that
// follows its colours when there is one (as the full-size decode shows it); other kinds (bitmaps, 32-bit floats, indexed, Lab, ZIP
// compression) are left to the full-size decode. Every size, count and run comes from the
// file and is checked against the file and the row it fills before it is used.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/decode/cancel.h"
#include "core/decode/image_data.h"

namespace vrellcore {

// Bytes of a PSD at given offsets.
class PsdInput {
 public:
  virtual ~PsdInput() = default;
  virtual uint64_t Size() const = 0;
  // Exactly n bytes at offset into dest; false when they are not all there or cannot be read.
  virtual bool ReadAt(uint64_t offset, uint8_t* dest, size_t n) = 0;
};

class PsdMemoryInput final : public PsdInput {
 public:
  PsdMemoryInput(const uint8_t* data, uint64_t size) : data_(data), size_(data ? size : 0) {}
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, uint8_t* dest, size_t n) override;

 private:
  const uint8_t* data_;
  uint64_t size_;
};

class PsdFileInput final : public PsdInput {
 public:
  PsdFileInput() = default;
  ~PsdFileInput() override;
  PsdFileInput(const PsdFileInput&) = delete;
  PsdFileInput& operator=(const PsdFileInput&) = delete;
  // A regular file only; false when it cannot be opened or sized.
  bool Open(const std::wstring& path);
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, uint8_t* dest, size_t n) override;

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

struct PsdHeader {
  bool psb = false;
  uint32_t channels = 0, width = 0, height = 0, depth = 0, mode = 0, compression = 0;
  uint64_t resourcesAt = 0, resourcesLength = 0;  // the image resources' data
  uint64_t imageAt = 0;                           // the byte after the merged image's compression code
};

enum class PsdResult {
  Decoded,   // out holds the picture
  NotTaken,  // a kind this reader leaves to the full-size decode: nothing decoded
  Failed,    // the file breaks its own sizes, counts or runs, or the picture would not fit
  Cancelled,
};

struct PsdOutcome {
  PsdResult result;
  const char* why;  // what was wrong or left, for the log; "" when decoded
};

// Reads and checks the header and the lengths of the sections before the merged image.
PsdOutcome ReadPsdHeader(PsdInput& in, PsdHeader& header);

// The block side for the box: the thumbnail build's or the viewer's factor, raised until the
// reduced picture is one a picture may be and fits the image budget.
uint32_t PsdBoxFactor(const PsdHeader& header, uint32_t boxW, uint32_t boxH, bool thumb);

// The merged image reduced by `factor` (at least 1) into premultiplied BGRA, through the
// embedded ICC profile with colour management on; srcWidth and srcHeight are the canvas.
PsdOutcome DecodePsdComposite(PsdInput& in, uint32_t factor, ImageData& out, const CancelToken* cancel);

// Header, factor for the box and decode; a refusal is logged with its reason.
PsdOutcome DecodePsdForBox(PsdInput& in, uint32_t boxW, uint32_t boxH, bool thumb, ImageData& out,
                           const CancelToken* cancel);

// The same read straight from the file at `path`, finished as the decode entry finishes a
// picture (the untagged colour step) and logged like it.
PsdOutcome LoadPsdFileForBox(const std::wstring& path, uint32_t boxW, uint32_t boxH, bool thumb, ImageData& out,
                             const CancelToken* cancel);

}  // namespace vrellcore
