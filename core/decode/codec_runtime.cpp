// The AVIF and JPEG XL libraries: loaded at their first use instead of at the start of the
// process. Between them they bring some thirty libraries (the AV1 decoders and encoders,
// Abseil, Highway with its timer calibration at load), which every start of a program or of
// a file manager's host would otherwise map, for pictures that are mostly JPEG and PNG. Each entry forwards to the loaded
// library; without one it answers as the library does for data it cannot read (no decoder,
// an error status, an invalid signature), so the route fails cleanly.
#include <avif/avif.h>
#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include "platform/sys/lazy_entry.h"

// Each name carries the library's ABI number, while the types and prototypes used below come from
// the headers at build time. Structures such as avifRGBImage and JxlBasicInfo cross the boundary
// by pointer, so header and library must agree on their layout; moving to headers of another ABI
// means changing the number here as well. JPEG XL takes two groups because its thread runner lives
// in a library apart from the decoder. The first argument is the group name that the entries below
// use to say which library they belong to.
LAZY_LIBRARY(Avif, "libavif.so.15")
LAZY_LIBRARY(Jxl, "libjxl.so.0.7")
LAZY_LIBRARY(JxlThreads, "libjxl_threads.so.0.7")

extern "C" {

// An entry lists its group, return type, function name, parameters, the arguments passed on and
// the answer given without the library; void entries have no answer. That answer must be one the
// function's callers already read as failure: null for a created object, an error for a status,
// and -1 for the parallel runner, where zero would mean success. avifResultToString gives real
// text instead of null, so its result can still be printed. With C linkage the entries share their
// names with the header declarations, so return type and parameters must match those exactly.
FORWARD_ENTRY(Avif, avifDecoder*, avifDecoderCreate, (void), (), nullptr)
FORWARD_VOID_ENTRY(Avif, avifDecoderDestroy, (avifDecoder * d), (d))
FORWARD_ENTRY(Avif, avifResult, avifDecoderSetIOMemory, (avifDecoder * d, const uint8_t* data, size_t size),
                (d, data, size), AVIF_RESULT_UNKNOWN_ERROR)
FORWARD_ENTRY(Avif, avifResult, avifDecoderParse, (avifDecoder * d), (d), AVIF_RESULT_UNKNOWN_ERROR)
FORWARD_ENTRY(Avif, avifResult, avifDecoderNextImage, (avifDecoder * d), (d), AVIF_RESULT_UNKNOWN_ERROR)
FORWARD_ENTRY(Avif, avifResult, avifDecoderNthImage, (avifDecoder * d, uint32_t index), (d, index),
              AVIF_RESULT_UNKNOWN_ERROR)
FORWARD_ENTRY(Avif, avifResult, avifDecoderNthImageTiming,
              (const avifDecoder* d, uint32_t index, avifImageTiming* timing), (d, index, timing),
              AVIF_RESULT_UNKNOWN_ERROR)
FORWARD_ENTRY(Avif, avifImage*, avifImageCreateEmpty, (void), (), nullptr)
FORWARD_VOID_ENTRY(Avif, avifImageDestroy, (avifImage * image), (image))
FORWARD_ENTRY(Avif, avifResult, avifImageSetViewRect,
                (avifImage * dst, const avifImage* src, const avifCropRect* rect), (dst, src, rect),
                AVIF_RESULT_UNKNOWN_ERROR)
FORWARD_ENTRY(Avif, avifResult, avifImageYUVToRGB, (const avifImage* image, avifRGBImage* rgb), (image, rgb),
                AVIF_RESULT_UNKNOWN_ERROR)
FORWARD_VOID_ENTRY(Avif, avifRGBImageSetDefaults, (avifRGBImage * rgb, const avifImage* image), (rgb, image))
FORWARD_ENTRY(Avif, const char*, avifResultToString, (avifResult result), (result), "unknown error")
FORWARD_ENTRY(Avif, avifBool, avifCropRectConvertCleanApertureBox,
                (avifCropRect * rect, const avifCleanApertureBox* clap, uint32_t w, uint32_t h,
                 avifPixelFormat format, avifDiagnostics* diag),
                (rect, clap, w, h, format, diag), AVIF_FALSE)

FORWARD_ENTRY(Jxl, JxlSignature, JxlSignatureCheck, (const uint8_t* buf, size_t len), (buf, len), JXL_SIG_INVALID)
FORWARD_ENTRY(Jxl, JxlDecoder*, JxlDecoderCreate, (const JxlMemoryManager* memory), (memory), nullptr)
FORWARD_VOID_ENTRY(Jxl, JxlDecoderDestroy, (JxlDecoder * dec), (dec))
FORWARD_VOID_ENTRY(Jxl, JxlDecoderCloseInput, (JxlDecoder * dec), (dec))
FORWARD_ENTRY(Jxl, JxlDecoderStatus, JxlDecoderGetBasicInfo, (const JxlDecoder* dec, JxlBasicInfo* info),
                (dec, info), JXL_DEC_ERROR)
FORWARD_ENTRY(Jxl, JxlDecoderStatus, JxlDecoderGetColorAsEncodedProfile,
                (const JxlDecoder* dec, const JxlPixelFormat* format, JxlColorProfileTarget target,
                 JxlColorEncoding* encoding),
                (dec, format, target, encoding), JXL_DEC_ERROR)
FORWARD_ENTRY(Jxl, JxlDecoderStatus, JxlDecoderGetColorAsICCProfile,
                (const JxlDecoder* dec, const JxlPixelFormat* format, JxlColorProfileTarget target, uint8_t* icc,
                 size_t size),
                (dec, format, target, icc, size), JXL_DEC_ERROR)
FORWARD_ENTRY(Jxl, JxlDecoderStatus, JxlDecoderGetICCProfileSize,
                (const JxlDecoder* dec, const JxlPixelFormat* format, JxlColorProfileTarget target, size_t* size),
                (dec, format, target, size), JXL_DEC_ERROR)
FORWARD_ENTRY(Jxl, JxlDecoderStatus, JxlDecoderProcessInput, (JxlDecoder * dec), (dec), JXL_DEC_ERROR)
FORWARD_ENTRY(Jxl, JxlDecoderStatus, JxlDecoderSetImageOutBuffer,
                (JxlDecoder * dec, const JxlPixelFormat* format, void* buffer, size_t size),
                (dec, format, buffer, size), JXL_DEC_ERROR)
FORWARD_ENTRY(Jxl, JxlDecoderStatus, JxlDecoderSetImageOutCallback,
                (JxlDecoder * dec, const JxlPixelFormat* format, JxlImageOutCallback callback, void* opaque),
                (dec, format, callback, opaque), JXL_DEC_ERROR)
FORWARD_ENTRY(Jxl, JxlDecoderStatus, JxlDecoderSetInput, (JxlDecoder * dec, const uint8_t* data, size_t size),
                (dec, data, size), JXL_DEC_ERROR)
FORWARD_ENTRY(Jxl, JxlDecoderStatus, JxlDecoderSetParallelRunner,
                (JxlDecoder * dec, JxlParallelRunner runner, void* opaque), (dec, runner, opaque), JXL_DEC_ERROR)
FORWARD_ENTRY(Jxl, JxlDecoderStatus, JxlDecoderSetUnpremultiplyAlpha, (JxlDecoder * dec, JXL_BOOL unpremul),
                (dec, unpremul), JXL_DEC_ERROR)
FORWARD_ENTRY(Jxl, JxlDecoderStatus, JxlDecoderSubscribeEvents, (JxlDecoder * dec, int events), (dec, events),
                JXL_DEC_ERROR)

FORWARD_ENTRY(JxlThreads, JxlParallelRetCode, JxlThreadParallelRunner,
                (void* runner, void* opaque, JxlParallelRunInit init, JxlParallelRunFunction func, uint32_t start,
                 uint32_t end),
                (runner, opaque, init, func, start, end), -1)
FORWARD_ENTRY(JxlThreads, void*, JxlThreadParallelRunnerCreate, (const JxlMemoryManager* memory, size_t workers),
                (memory, workers), nullptr)
FORWARD_VOID_ENTRY(JxlThreads, JxlThreadParallelRunnerDestroy, (void* runner), (runner))
FORWARD_ENTRY(JxlThreads, size_t, JxlThreadParallelRunnerDefaultNumWorkerThreads, (), (), 0)

}  // extern "C"
