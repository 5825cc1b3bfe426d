#pragma once
// The generic decoder over FreeImage: PSD/PSB, TGA, PCX, the PNM family, Radiance HDR and,
// as fallbacks, DDS and OpenEXR, at full size to premultiplied 8-bit BGRA (floating-point
// images through the per-pixel tone mapping and an HDR side plane). QOI files go through
// the QOI reference decoder inside the same class.
#include <cstdint>
#include <string>

#include "core/decode/image_data.h"

struct FIBITMAP;

namespace vrellcore {

// FreeImage format numbers the dispatcher and the OpenEXR decoder name (FreeImage's own
// FIF_TARGA, FIF_PSD and FIF_EXR).
constexpr int kFreeImageDetect = -1;
constexpr int kFreeImageTarga = 17;
constexpr int kFreeImagePsd = 20;
constexpr int kFreeImageExr = 29;

class FreeImageDecoder : public IDecoder {
 public:
  FreeImageDecoder(int format, uint64_t inputLimit) : format_(format), inputLimit_(inputLimit) {}
  bool DecodeFile(const std::wstring& path, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                  const CancelToken* cancel) override;
  bool DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel) override;

 private:
  int format_;          // FreeImage format to load as; -1: detected from the data
  uint64_t inputLimit_;  // largest input in bytes; 0: no limit
};

bool DecodeQoi(const uint8_t* data, uint64_t size, ImageData& out, const CancelToken* cancel, double* convertMs);
bool DecodeFreeImageFloat(FIBITMAP* bitmap, bool hasAlpha, ImageData& out, const CancelToken* cancel);
// The PSD/PSB header is sane and the merged image after its sections is all in the file;
// a run-length merged image unpacks every row to exactly one row's bytes within its length.
bool PsdLooksComplete(const uint8_t* data, uint64_t size);

// The pixel size a format's header declares and the bytes per pixel the library holds
// while it decodes; false when the header cannot be read. Formats: FreeImage numbers.
struct DeclaredImage {
  uint64_t width = 0;
  uint64_t height = 0;
  uint32_t libraryBytesPerPixel = 4;
};
bool ReadDeclaredImage(const uint8_t* data, uint64_t size, int format, DeclaredImage& out);
// The most bytes the route holds at once for the declared size: the library's bitmap, the
// 32-bit bitmap it is converted to and the 8-bit picture copied out.
uint64_t DeclaredImagePeakBytes(const DeclaredImage& d);
// True when that peak fits the image memory budget (and the size is one a picture may
// have); a refusal is logged before anything is allocated.
bool DeclaredImageFitsBudget(const DeclaredImage& d);
// The EXR header's data window (width and height); false when the header cannot be read
// to its end or an attribute runs past the file.
bool ReadExrDataWindow(const uint8_t* data, uint64_t size, uint64_t& width, uint64_t& height);

// One-time process set-up of FreeImage (JPEG-XR plugin off); thread-safe.
void EnsureFreeImageInitialised();
// At process exit: deinitialises FreeImage when it was initialised, and clears the flag.
void ShutDownFreeImage();
bool FreeImageInitialised();

}  // namespace vrellcore
