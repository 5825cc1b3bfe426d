// The imaging component's TIFF, GIF and JPEG XR decoding libraries, loaded at their first
// use: the programs and the plug-in reach them only for the formats the decoder hands to the
// imaging fallback, and with their own dependencies (libtiff brings zstd, LZMA, LERC and
// JBIG) they would otherwise be mapped and relocated at every start; the TIFF writer's
// entries too, at the first TIFF written. Without a library its entries answer as it does
// for data it cannot read or write: no handle, an error status, nothing read or written. The pixel-format identifiers that jxrlib exports as data are the library's values.
#include <gif_lib.h>
#include <tiffio.h>

#include <cstdarg>

#include "platform/sys/lazy_entry.h"

// The library's header defines min and max as macros: it comes after the standard ones.
#include <JXRGlue.h>
#undef min
#undef max

LAZY_LIBRARY(Tiff, "libtiff.so.6")
LAZY_LIBRARY(Gif, "libgif.so.7")
LAZY_LIBRARY(Jxr, "libjpegxr.so.0")
LAZY_LIBRARY(JxrGlue, "libjxrglue.so.0")

extern "C" {

FORWARD_ENTRY(Tiff, TIFF*, TIFFClientOpenExt,
              (const char* name, const char* mode, thandle_t handle, TIFFReadWriteProc read, TIFFReadWriteProc write,
               TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size, TIFFMapFileProc map,
               TIFFUnmapFileProc unmap, TIFFOpenOptions* options),
              (name, mode, handle, read, write, seek, close, size, map, unmap, options), nullptr)
FORWARD_VOID_ENTRY(Tiff, TIFFClose, (TIFF * tif), (tif))
FORWARD_ENTRY(Tiff, TIFFOpenOptions*, TIFFOpenOptionsAlloc, (void), (), nullptr)
FORWARD_VOID_ENTRY(Tiff, TIFFOpenOptionsFree, (TIFFOpenOptions * options), (options))
FORWARD_VOID_ENTRY(Tiff, TIFFOpenOptionsSetMaxSingleMemAlloc, (TIFFOpenOptions * options, tmsize_t bytes),
                   (options, bytes))
FORWARD_ENTRY(Tiff, TIFFErrorHandler, TIFFSetErrorHandler, (TIFFErrorHandler handler), (handler), nullptr)
FORWARD_ENTRY(Tiff, TIFFErrorHandler, TIFFSetWarningHandler, (TIFFErrorHandler handler), (handler), nullptr)
FORWARD_ENTRY(Tiff, tdir_t, TIFFNumberOfDirectories, (TIFF * tif), (tif), 0)
FORWARD_ENTRY(Tiff, int, TIFFIsTiled, (TIFF * tif), (tif), 0)
FORWARD_ENTRY(Tiff, uint32_t, TIFFComputeStrip, (TIFF * tif, uint32_t row, uint16_t sample), (tif, row, sample), 0)
FORWARD_ENTRY(Tiff, tmsize_t, TIFFStripSize, (TIFF * tif), (tif), 0)
FORWARD_ENTRY(Tiff, tmsize_t, TIFFScanlineSize, (TIFF * tif), (tif), 0)
FORWARD_ENTRY(Tiff, tmsize_t, TIFFTileSize, (TIFF * tif), (tif), 0)
FORWARD_ENTRY(Tiff, uint64_t, TIFFTileSize64, (TIFF * tif), (tif), 0)
FORWARD_ENTRY(Tiff, tmsize_t, TIFFReadEncodedStrip, (TIFF * tif, uint32_t strip, void* buf, tmsize_t size),
              (tif, strip, buf, size), -1)
FORWARD_ENTRY(Tiff, int, TIFFReadScanline, (TIFF * tif, void* buf, uint32_t row, uint16_t sample),
              (tif, buf, row, sample), -1)
FORWARD_ENTRY(Tiff, tmsize_t, TIFFReadTile,
              (TIFF * tif, void* buf, uint32_t x, uint32_t y, uint32_t z, uint16_t sample),
              (tif, buf, x, y, z, sample), -1)
FORWARD_ENTRY(Tiff, int, TIFFRGBAImageOK, (TIFF * tif, char* emsg), (tif, emsg), 0)
FORWARD_ENTRY(Tiff, int, TIFFRGBAImageBegin, (TIFFRGBAImage * img, TIFF* tif, int stop, char* emsg),
              (img, tif, stop, emsg), 0)
FORWARD_ENTRY(Tiff, int, TIFFRGBAImageGet, (TIFFRGBAImage * img, uint32_t* raster, uint32_t w, uint32_t h),
              (img, raster, w, h), 0)
FORWARD_VOID_ENTRY(Tiff, TIFFRGBAImageEnd, (TIFFRGBAImage * img), (img))

// The list forms of the field getters go to the library's va_list forms.
#define FORWARD_FIELD_GETTER(name, listName)                                                 \
  int name(TIFF* tif, uint32_t tag, ...) {                                                   \
    static const auto entry = reinterpret_cast<decltype(&listName)>(Tiff(#listName));        \
    if (!entry) return 0;                                                                    \
    va_list rest;                                                                            \
    va_start(rest, tag);                                                                     \
    const int found = entry(tif, tag, rest);                                                 \
    va_end(rest);                                                                            \
    return found;                                                                            \
  }
FORWARD_FIELD_GETTER(TIFFGetField, TIFFVGetField)
FORWARD_FIELD_GETTER(TIFFGetFieldDefaulted, TIFFVGetFieldDefaulted)

FORWARD_ENTRY(Tiff, TIFF*, TIFFFdOpen, (int fd, const char* name, const char* mode), (fd, name, mode), nullptr)
FORWARD_ENTRY(Tiff, uint32_t, TIFFDefaultStripSize, (TIFF * tif, uint32_t request), (tif, request), 0)
FORWARD_ENTRY(Tiff, int, TIFFWriteScanline, (TIFF * tif, void* buf, uint32_t row, uint16_t sample),
              (tif, buf, row, sample), -1)
FORWARD_ENTRY(Tiff, int, TIFFWriteDirectory, (TIFF * tif), (tif), 0)
// The list form of the field setter goes to the library's va_list form.
int TIFFSetField(TIFF* tif, uint32_t tag, ...) {
  static const auto entry = reinterpret_cast<decltype(&TIFFVSetField)>(Tiff("TIFFVSetField"));
  if (!entry) return 0;
  va_list rest;
  va_start(rest, tag);
  const int set = entry(tif, tag, rest);
  va_end(rest);
  return set;
}

GifFileType* DGifOpen(void* user, InputFunc read, int* error) {
  LAZY_ENTRY(Gif, DGifOpen);
  if (entry) return entry(user, read, error);
  if (error) *error = D_GIF_ERR_OPEN_FAILED;
  return nullptr;
}
FORWARD_ENTRY(Gif, int, DGifCloseFile, (GifFileType * gif, int* error), (gif, error), GIF_ERROR)
FORWARD_ENTRY(Gif, int, DGifGetRecordType, (GifFileType * gif, GifRecordType* type), (gif, type), GIF_ERROR)
FORWARD_ENTRY(Gif, int, DGifGetImageDesc, (GifFileType * gif), (gif), GIF_ERROR)
FORWARD_ENTRY(Gif, int, DGifGetLine, (GifFileType * gif, GifPixelType* line, int length), (gif, line, length),
              GIF_ERROR)
FORWARD_ENTRY(Gif, int, DGifGetCode, (GifFileType * gif, int* size, GifByteType** block), (gif, size, block),
              GIF_ERROR)
FORWARD_ENTRY(Gif, int, DGifGetCodeNext, (GifFileType * gif, GifByteType** block), (gif, block), GIF_ERROR)
FORWARD_ENTRY(Gif, int, DGifGetExtension, (GifFileType * gif, int* code, GifByteType** block), (gif, code, block),
              GIF_ERROR)
FORWARD_ENTRY(Gif, int, DGifGetExtensionNext, (GifFileType * gif, GifByteType** block), (gif, block), GIF_ERROR)
FORWARD_ENTRY(Gif, int, DGifExtensionToGCB, (const size_t length, const GifByteType* block, GraphicsControlBlock* gcb),
              (length, block, gcb), GIF_ERROR)

FORWARD_ENTRY(Jxr, ERR, CreateWS_Memory, (struct WMPStream * *stream, void* data, size_t size), (stream, data, size),
              WMP_errFail)
FORWARD_ENTRY(JxrGlue, ERR, PKImageDecode_Create_WMP, (PKImageDecode * *decoder), (decoder), WMP_errFail)

const PKPixelFormatGUID GUID_PKPixelFormat8bppGray = {
    0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x08}};
const PKPixelFormatGUID GUID_PKPixelFormat24bppBGR = {
    0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0c}};
const PKPixelFormatGUID GUID_PKPixelFormat24bppRGB = {
    0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0d}};
const PKPixelFormatGUID GUID_PKPixelFormat32bppBGR = {
    0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0e}};
const PKPixelFormatGUID GUID_PKPixelFormat32bppBGRA = {
    0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0f}};
const PKPixelFormatGUID GUID_PKPixelFormat32bppRGBA = {
    0xf5c7ad2d, 0x6a8d, 0x43dd, {0xa7, 0xa8, 0xa2, 0x99, 0x35, 0x26, 0x1a, 0xe9}};

}  // extern "C"
