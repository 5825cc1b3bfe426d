// The image writer's AVIF, JPEG XL, WebP and palette libraries, loaded at the first save in
// one of their formats instead of at the start of the viewer: with the AV1 encoders, Abseil
// and Highway beneath them they are some thirty libraries that showing a picture never
// needs. The decoding entries of the same libraries are the decoding core's
// (core/decode/codec_runtime.cpp, still_codec_runtime.cpp). Without a library its entries
// answer as it does when it cannot encode: no encoder or image, an error status, no bytes.
#include <avif/avif.h>
#include <jxl/encode.h>
#include <libimagequant.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "platform/sys/lazy_entry.h"

namespace output {

// The first word of each line is the tag that the entries below repeat to say which library they
// belong to; an entry under the wrong tag would be looked for in a library that does not have it.
// WebP needs two tags, since encoding and the container functions live in separate libraries. The
// number at the end of a file name is the library's binary interface version. It has to agree with
// the headers included above, because structures such as avifEncoder, WebPConfig and WebPPicture
// are laid out by those headers and then read by the loaded library.
LAZY_LIBRARY(Avif, "libavif.so.15")
LAZY_LIBRARY(Jxl, "libjxl.so.0.7")
LAZY_LIBRARY(Webp, "libwebp.so.7")
LAZY_LIBRARY(WebpMux, "libwebpmux.so.3")
LAZY_LIBRARY(Quant, "libimagequant.so.0")

extern "C" {

// C linkage gives these definitions the very names the library headers declare, so ordinary calls
// in the writer arrive here. The last argument is the answer without the library, and it must be
// one that callers already take as failure: nullptr from a create call, 0 from WebP's int
// functions, an error code elsewhere. JXL_ENC_ERROR from JxlEncoderProcessOutput, for example,
// ends a loop that repeats on JXL_ENC_NEED_MORE_OUTPUT. The entries ending in Internal are there
// because WebP's public WebPConfigInit, WebPPictureInit and WebPMuxNew are inline header functions
// that call them with a version number.
FORWARD_ENTRY(Avif, avifEncoder*, avifEncoderCreate, (void), (), nullptr)
FORWARD_VOID_ENTRY(Avif, avifEncoderDestroy, (avifEncoder * encoder), (encoder))
FORWARD_ENTRY(Avif, avifResult, avifEncoderWrite, (avifEncoder * encoder, const avifImage* image, avifRWData* output),
              (encoder, image, output), AVIF_RESULT_UNKNOWN_ERROR)
FORWARD_ENTRY(Avif, avifImage*, avifImageCreate, (uint32_t width, uint32_t height, uint32_t depth, avifPixelFormat format),
              (width, height, depth, format), nullptr)
FORWARD_ENTRY(Avif, avifResult, avifImageRGBToYUV, (avifImage * image, const avifRGBImage* rgb), (image, rgb),
              AVIF_RESULT_UNKNOWN_ERROR)
FORWARD_VOID_ENTRY(Avif, avifImageSetProfileICC, (avifImage * image, const uint8_t* icc, size_t size),
                   (image, icc, size))
FORWARD_VOID_ENTRY(Avif, avifRWDataFree, (avifRWData * raw), (raw))

FORWARD_VOID_ENTRY(Jxl, JxlColorEncodingSetToSRGB, (JxlColorEncoding * encoding, JXL_BOOL gray), (encoding, gray))
FORWARD_ENTRY(Jxl, JxlEncoder*, JxlEncoderCreate, (const JxlMemoryManager* memory), (memory), nullptr)
FORWARD_VOID_ENTRY(Jxl, JxlEncoderDestroy, (JxlEncoder * enc), (enc))
FORWARD_VOID_ENTRY(Jxl, JxlEncoderCloseInput, (JxlEncoder * enc), (enc))
FORWARD_VOID_ENTRY(Jxl, JxlEncoderInitBasicInfo, (JxlBasicInfo * info), (info))
FORWARD_ENTRY(Jxl, JxlEncoderStatus, JxlEncoderSetBasicInfo, (JxlEncoder * enc, const JxlBasicInfo* info),
              (enc, info), JXL_ENC_ERROR)
FORWARD_ENTRY(Jxl, JxlEncoderStatus, JxlEncoderSetColorEncoding, (JxlEncoder * enc, const JxlColorEncoding* color),
              (enc, color), JXL_ENC_ERROR)
FORWARD_ENTRY(Jxl, JxlEncoderStatus, JxlEncoderSetICCProfile, (JxlEncoder * enc, const uint8_t* icc, size_t size),
              (enc, icc, size), JXL_ENC_ERROR)
FORWARD_ENTRY(Jxl, JxlEncoderStatus, JxlEncoderSetParallelRunner,
              (JxlEncoder * enc, JxlParallelRunner runner, void* opaque), (enc, runner, opaque), JXL_ENC_ERROR)
FORWARD_ENTRY(Jxl, JxlEncoderFrameSettings*, JxlEncoderFrameSettingsCreate,
              (JxlEncoder * enc, const JxlEncoderFrameSettings* source), (enc, source), nullptr)
FORWARD_ENTRY(Jxl, JxlEncoderStatus, JxlEncoderSetFrameDistance, (JxlEncoderFrameSettings * settings, float distance),
              (settings, distance), JXL_ENC_ERROR)
FORWARD_ENTRY(Jxl, JxlEncoderStatus, JxlEncoderSetFrameLossless,
              (JxlEncoderFrameSettings * settings, JXL_BOOL lossless), (settings, lossless), JXL_ENC_ERROR)
FORWARD_ENTRY(Jxl, JxlEncoderStatus, JxlEncoderAddImageFrame,
              (const JxlEncoderFrameSettings* settings, const JxlPixelFormat* format, const void* buffer, size_t size),
              (settings, format, buffer, size), JXL_ENC_ERROR)
FORWARD_ENTRY(Jxl, JxlEncoderStatus, JxlEncoderProcessOutput, (JxlEncoder * enc, uint8_t** next, size_t* avail),
              (enc, next, avail), JXL_ENC_ERROR)

FORWARD_ENTRY(Webp, int, WebPConfigInitInternal, (WebPConfig * config, WebPPreset preset, float quality, int version),
              (config, preset, quality, version), 0)
FORWARD_ENTRY(Webp, int, WebPPictureInitInternal, (WebPPicture * picture, int version), (picture, version), 0)
FORWARD_ENTRY(Webp, int, WebPPictureImportRGBA, (WebPPicture * picture, const uint8_t* rgba, int stride),
              (picture, rgba, stride), 0)
FORWARD_ENTRY(Webp, int, WebPPictureImportRGBX, (WebPPicture * picture, const uint8_t* rgbx, int stride),
              (picture, rgbx, stride), 0)
FORWARD_ENTRY(Webp, int, WebPPictureImportBGRA, (WebPPicture * picture, const uint8_t* bgra, int stride),
              (picture, bgra, stride), 0)
FORWARD_ENTRY(Webp, int, WebPPictureImportBGRX, (WebPPicture * picture, const uint8_t* bgrx, int stride),
              (picture, bgrx, stride), 0)
FORWARD_VOID_ENTRY(Webp, WebPPictureFree, (WebPPicture * picture), (picture))
FORWARD_ENTRY(Webp, int, WebPEncode, (const WebPConfig* config, WebPPicture* picture), (config, picture), 0)
FORWARD_VOID_ENTRY(Webp, WebPMemoryWriterInit, (WebPMemoryWriter * writer), (writer))
FORWARD_ENTRY(Webp, int, WebPMemoryWrite, (const uint8_t* data, size_t size, const WebPPicture* picture),
              (data, size, picture), 0)
FORWARD_VOID_ENTRY(Webp, WebPMemoryWriterClear, (WebPMemoryWriter * writer), (writer))
FORWARD_VOID_ENTRY(Webp, WebPFree, (void* ptr), (ptr))

FORWARD_ENTRY(WebpMux, WebPMux*, WebPMuxCreateInternal, (const WebPData* data, int copy, int version),
              (data, copy, version), nullptr)
FORWARD_VOID_ENTRY(WebpMux, WebPMuxDelete, (WebPMux * mux), (mux))
FORWARD_ENTRY(WebpMux, WebPMuxError, WebPMuxSetChunk,
              (WebPMux * mux, const char fourcc[4], const WebPData* data, int copy), (mux, fourcc, data, copy),
              WEBP_MUX_MEMORY_ERROR)
FORWARD_ENTRY(WebpMux, WebPMuxError, WebPMuxAssemble, (WebPMux * mux, WebPData* assembled), (mux, assembled),
              WEBP_MUX_MEMORY_ERROR)

FORWARD_ENTRY(Quant, liq_attr*, liq_attr_create, (void), (), nullptr)
FORWARD_VOID_ENTRY(Quant, liq_attr_destroy, (liq_attr * attr), (attr))
FORWARD_ENTRY(Quant, liq_error, liq_set_quality, (liq_attr * attr, int minimum, int maximum), (attr, minimum, maximum),
              LIQ_UNSUPPORTED)
FORWARD_ENTRY(Quant, liq_image*, liq_image_create_rgba,
              (const liq_attr* attr, const void* bitmap, int width, int height, double gamma),
              (attr, bitmap, width, height, gamma), nullptr)
FORWARD_VOID_ENTRY(Quant, liq_image_destroy, (liq_image * img), (img))
FORWARD_ENTRY(Quant, liq_error, liq_image_quantize, (liq_image* const img, liq_attr* const attr, liq_result** result),
              (img, attr, result), LIQ_UNSUPPORTED)
FORWARD_VOID_ENTRY(Quant, liq_result_destroy, (liq_result * result), (result))
FORWARD_ENTRY(Quant, liq_error, liq_set_dithering_level, (liq_result * result, float level), (result, level),
              LIQ_UNSUPPORTED)
FORWARD_ENTRY(Quant, const liq_palette*, liq_get_palette, (liq_result * result), (result), nullptr)
FORWARD_ENTRY(Quant, liq_error, liq_write_remapped_image_rows,
              (liq_result * result, liq_image* img, unsigned char** rows), (result, img, rows), LIQ_UNSUPPORTED)
}

}  // namespace output
