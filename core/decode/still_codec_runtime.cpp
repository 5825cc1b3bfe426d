// The WebP, JPEG 2000, OpenEXR, pixel-conversion and font-list libraries: loaded at their
// first use instead of at the start of the process, since most pictures are JPEG or PNG and
// each of these libraries (fontconfig with FreeType, expat and Brotli beneath it) would
// otherwise be mapped and relocated at every start of a program or of a file manager's host. Without a library its entries answer as it does for data it cannot read: no
// codec or stream, an invalid-data status, no font set, a failed conversion.
#include <fontconfig/fontconfig.h>
#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <openjpeg.h>
#include <tinyexr.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdarg>

#include "platform/sys/lazy_entry.h"

// Defines, under the libraries' own function names and signatures, the entry points the rest of
// the program calls, so callers are written against the ordinary headers and need no loading step.
// Each library gets a named handle here, and each function below names its handle, looks its
// symbol up through it and passes its arguments on unchanged. When the symbol cannot be had, the
// function returns a failure value in that library's own convention, so callers' normal error
// paths cover a missing library. The SVG font search shows this: FcInit answers FcFalse,
// RegisterSvgFonts returns early and SvgFontRules stays empty.
LAZY_LIBRARY(Webp, "libwebp.so.7")
LAZY_LIBRARY(WebpDemux, "libwebpdemux.so.2")
LAZY_LIBRARY(Opj, "libopenjp2.so.7")
LAZY_LIBRARY(Exr, "libtinyexr.so.1d")
LAZY_LIBRARY(Yuv, "libyuv.so.0")
LAZY_LIBRARY(Fc, "libfontconfig.so.1")

extern "C" {

// The arguments are the library handle, return type, function name, parameter list, the arguments
// as passed on, and last the value returned without the library. The Internal names appear because
// the public WebPGetFeatures and WebPInitDecoderConfig are inline functions in the header that
// call these with the header's ABI version. The last value must read as failure for that very
// function: a status other than VP8_STATUS_OK here, but 0 for WebPInitDecoderConfigInternal, where
// nonzero means success.
FORWARD_ENTRY(Webp, VP8StatusCode, WebPGetFeaturesInternal,
              (const uint8_t* data, size_t size, WebPBitstreamFeatures* features, int version),
              (data, size, features, version), VP8_STATUS_UNSUPPORTED_FEATURE)
FORWARD_ENTRY(Webp, int, WebPInitDecoderConfigInternal, (WebPDecoderConfig * config, int version), (config, version),
              0)
FORWARD_ENTRY(Webp, VP8StatusCode, WebPDecode, (const uint8_t* data, size_t size, WebPDecoderConfig* config),
              (data, size, config), VP8_STATUS_UNSUPPORTED_FEATURE)
FORWARD_VOID_ENTRY(Webp, WebPFreeDecBuffer, (WebPDecBuffer * buffer), (buffer))

WebPDemuxer* WebPDemuxInternal(const WebPData* data, int partial, WebPDemuxState* state, int version) {
  // Written out by hand because failure has two results here, the null demuxer and the state,
  // while a FORWARD_ENTRY line has room for a return value only. The inline WebPDemux and
  // WebPDemuxPartial of the header both end up in this function.
  LAZY_ENTRY(WebpDemux, WebPDemuxInternal);
  if (entry) return entry(data, partial, state, version);
  // The state pointer is optional, and WebPDemux passes null for it. A caller feeding partial data
  // reads the state to choose between waiting for more bytes and giving up; a parse error makes it
  // give up, and without this write it would read whatever its variable held before.
  if (state) *state = WEBP_DEMUX_PARSE_ERROR;
  return nullptr;
}
// Void functions have no failure value to give, so their lines end with the arguments. In the
// entries that follow, 0, nullptr, OPJ_FALSE and FcFalse all mean failure or nothing found:
// WebPDemuxGetI, for example, reports 0 frames. The EXR entries differ, since TinyEXR's success
// code is 0 and their fallback therefore has to be a nonzero error code.
FORWARD_VOID_ENTRY(WebpDemux, WebPDemuxDelete, (WebPDemuxer * demux), (demux))
FORWARD_ENTRY(WebpDemux, uint32_t, WebPDemuxGetI, (const WebPDemuxer* demux, WebPFormatFeature feature),
              (demux, feature), 0)
FORWARD_ENTRY(WebpDemux, int, WebPDemuxGetFrame, (const WebPDemuxer* demux, int frame, WebPIterator* iter),
              (demux, frame, iter), 0)
FORWARD_VOID_ENTRY(WebpDemux, WebPDemuxReleaseIterator, (WebPIterator * iter), (iter))
FORWARD_ENTRY(WebpDemux, int, WebPDemuxGetChunk,
              (const WebPDemuxer* demux, const char fourcc[4], int chunk, WebPChunkIterator* iter),
              (demux, fourcc, chunk, iter), 0)
FORWARD_VOID_ENTRY(WebpDemux, WebPDemuxReleaseChunkIterator, (WebPChunkIterator * iter), (iter))
FORWARD_ENTRY(WebpDemux, int, WebPDemuxNextFrame, (WebPIterator * iter), (iter), 0)
FORWARD_ENTRY(WebpDemux, int, WebPAnimDecoderOptionsInitInternal, (WebPAnimDecoderOptions * options, int version),
              (options, version), 0)
FORWARD_ENTRY(WebpDemux, WebPAnimDecoder*, WebPAnimDecoderNewInternal,
              (const WebPData* data, const WebPAnimDecoderOptions* options, int version), (data, options, version),
              nullptr)
FORWARD_ENTRY(WebpDemux, int, WebPAnimDecoderGetInfo, (const WebPAnimDecoder* dec, WebPAnimInfo* info), (dec, info),
              0)
FORWARD_ENTRY(WebpDemux, int, WebPAnimDecoderGetNext, (WebPAnimDecoder * dec, uint8_t** buf, int* timestamp),
              (dec, buf, timestamp), 0)
FORWARD_ENTRY(WebpDemux, int, WebPAnimDecoderHasMoreFrames, (const WebPAnimDecoder* dec), (dec), 0)
FORWARD_VOID_ENTRY(WebpDemux, WebPAnimDecoderReset, (WebPAnimDecoder * dec), (dec))
FORWARD_VOID_ENTRY(WebpDemux, WebPAnimDecoderDelete, (WebPAnimDecoder * dec), (dec))

FORWARD_ENTRY(Opj, opj_codec_t*, opj_create_decompress, (OPJ_CODEC_FORMAT format), (format), nullptr)
FORWARD_VOID_ENTRY(Opj, opj_destroy_codec, (opj_codec_t * codec), (codec))
FORWARD_ENTRY(Opj, OPJ_BOOL, opj_codec_set_threads, (opj_codec_t * codec, int threads), (codec, threads), OPJ_FALSE)
FORWARD_VOID_ENTRY(Opj, opj_set_default_decoder_parameters, (opj_dparameters_t * params), (params))
FORWARD_ENTRY(Opj, OPJ_BOOL, opj_setup_decoder, (opj_codec_t * codec, opj_dparameters_t* params), (codec, params),
              OPJ_FALSE)
FORWARD_ENTRY(Opj, OPJ_BOOL, opj_decoder_set_strict_mode, (opj_codec_t * codec, OPJ_BOOL strict), (codec, strict),
              OPJ_FALSE)
FORWARD_ENTRY(Opj, OPJ_BOOL, opj_set_error_handler, (opj_codec_t * codec, opj_msg_callback cb, void* user),
              (codec, cb, user), OPJ_FALSE)
FORWARD_ENTRY(Opj, OPJ_BOOL, opj_set_info_handler, (opj_codec_t * codec, opj_msg_callback cb, void* user),
              (codec, cb, user), OPJ_FALSE)
FORWARD_ENTRY(Opj, OPJ_BOOL, opj_set_warning_handler, (opj_codec_t * codec, opj_msg_callback cb, void* user),
              (codec, cb, user), OPJ_FALSE)
FORWARD_ENTRY(Opj, OPJ_BOOL, opj_read_header, (opj_stream_t * stream, opj_codec_t* codec, opj_image_t** image),
              (stream, codec, image), OPJ_FALSE)
FORWARD_ENTRY(Opj, OPJ_BOOL, opj_decode, (opj_codec_t * codec, opj_stream_t* stream, opj_image_t* image),
              (codec, stream, image), OPJ_FALSE)
FORWARD_ENTRY(Opj, OPJ_BOOL, opj_end_decompress, (opj_codec_t * codec, opj_stream_t* stream), (codec, stream),
              OPJ_FALSE)
FORWARD_VOID_ENTRY(Opj, opj_image_destroy, (opj_image_t * image), (image))
FORWARD_ENTRY(Opj, opj_stream_t*, opj_stream_create, (OPJ_SIZE_T size, OPJ_BOOL input), (size, input), nullptr)
FORWARD_VOID_ENTRY(Opj, opj_stream_destroy, (opj_stream_t * stream), (stream))
FORWARD_VOID_ENTRY(Opj, opj_stream_set_read_function, (opj_stream_t * stream, opj_stream_read_fn fn), (stream, fn))
FORWARD_VOID_ENTRY(Opj, opj_stream_set_seek_function, (opj_stream_t * stream, opj_stream_seek_fn fn), (stream, fn))
FORWARD_VOID_ENTRY(Opj, opj_stream_set_skip_function, (opj_stream_t * stream, opj_stream_skip_fn fn), (stream, fn))
FORWARD_VOID_ENTRY(Opj, opj_stream_set_user_data,
                   (opj_stream_t * stream, void* data, opj_stream_free_user_data_fn fn), (stream, data, fn))
FORWARD_VOID_ENTRY(Opj, opj_stream_set_user_data_length, (opj_stream_t * stream, OPJ_UINT64 length),
                   (stream, length))

FORWARD_ENTRY(Exr, int, ParseEXRVersionFromMemory, (EXRVersion * version, const unsigned char* memory, size_t size),
              (version, memory, size), TINYEXR_ERROR_INVALID_DATA)
FORWARD_ENTRY(Exr, int, ParseEXRHeaderFromMemory,
              (EXRHeader * header, const EXRVersion* version, const unsigned char* memory, size_t size,
               const char** err),
              (header, version, memory, size, err), TINYEXR_ERROR_INVALID_DATA)
FORWARD_ENTRY(Exr, int, LoadEXRImageFromMemory,
              (EXRImage * image, const EXRHeader* header, const unsigned char* memory, const size_t size,
               const char** err),
              (image, header, memory, size, err), TINYEXR_ERROR_INVALID_DATA)
FORWARD_VOID_ENTRY(Exr, InitEXRHeader, (EXRHeader * header), (header))
FORWARD_VOID_ENTRY(Exr, InitEXRImage, (EXRImage * image), (image))
FORWARD_ENTRY(Exr, int, FreeEXRHeader, (EXRHeader * header), (header), TINYEXR_ERROR_INVALID_ARGUMENT)
FORWARD_ENTRY(Exr, int, FreeEXRImage, (EXRImage * image), (image), TINYEXR_ERROR_INVALID_ARGUMENT)
FORWARD_VOID_ENTRY(Exr, FreeEXRErrorMessage, (const char* msg), (msg))

FORWARD_ENTRY(Fc, FcBool, FcInit, (void), (), FcFalse)
FORWARD_ENTRY(Fc, FcConfig*, FcConfigReference, (FcConfig * config), (config), nullptr)
FORWARD_VOID_ENTRY(Fc, FcConfigDestroy, (FcConfig * config), (config))
FORWARD_ENTRY(Fc, FcPattern*, FcPatternCreate, (void), (), nullptr)
FORWARD_VOID_ENTRY(Fc, FcPatternDestroy, (FcPattern * pattern), (pattern))
FORWARD_ENTRY(Fc, FcBool, FcPatternAddString, (FcPattern * pattern, const char* object, const FcChar8* s),
              (pattern, object, s), FcFalse)
FORWARD_ENTRY(Fc, FcResult, FcPatternGetString, (const FcPattern* pattern, const char* object, int n, FcChar8** s),
              (pattern, object, n, s), FcResultNoMatch)
FORWARD_ENTRY(Fc, FcResult, FcPatternGetInteger, (const FcPattern* pattern, const char* object, int n, int* i),
              (pattern, object, n, i), FcResultNoMatch)
FORWARD_ENTRY(Fc, FcFontSet*, FcFontList, (FcConfig * config, FcPattern* pattern, FcObjectSet* objects),
              (config, pattern, objects), nullptr)
FORWARD_VOID_ENTRY(Fc, FcFontSetDestroy, (FcFontSet * set), (set))
FORWARD_VOID_ENTRY(Fc, FcObjectSetDestroy, (FcObjectSet * objects), (objects))

// The list form goes to the library's va_list form.
FcObjectSet* FcObjectSetBuild(const char* first, ...) {
  // A C variadic function cannot hand its "..." to another one, so the symbol looked up is
  // FcObjectSetVaBuild, not this function's own name. decltype only takes the signature from the
  // header and creates no link-time reference to the library. The static is initialised once, even
  // with several threads arriving together, and a null result is kept as well: the lookup is not
  // repeated later.
  static const auto entry = reinterpret_cast<decltype(&FcObjectSetVaBuild)>(Fc("FcObjectSetVaBuild"));
  // Returning before va_start leaves no argument list open on this path.
  if (!entry) return nullptr;
  va_list rest;
  // The names after `first` must end with a null pointer, as the library reads on until it meets
  // one. FindFaces passes FC_FILE, FC_WEIGHT, FC_SLANT, FC_FAMILY, nullptr: `first` is FC_FILE and
  // `rest` yields the other three and the terminator.
  va_start(rest, first);
  FcObjectSet* objects = entry(first, rest);
  // After the call `rest` may not be read again, only ended, and that must happen in this
  // function, which started it. The set belongs to the caller, who releases it with
  // FcObjectSetDestroy.
  va_end(rest);
  return objects;
}

}  // extern "C"

namespace libyuv {
extern "C" {

// These definitions sit in namespace libyuv to match the header's declarations, while extern "C"
// keeps the symbol names plain. libyuv returns 0 for success, so the fallback is -1; a 0 would
// pass an unwritten destination off as converted. Its format names read from the high byte of a
// little-endian word: ABGR is R, G, B, A in memory and ARGB is B, G, R, A, so the bytes 10 20 30
// 255 become 30 20 10 255. Strides count bytes: at width 100, RAW needs at least 300 a row and
// ARGB 400.
FORWARD_ENTRY(Yuv, int, ABGRToARGB,
              (const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width, int height),
              (src, srcStride, dst, dstStride, width, height), -1)
FORWARD_ENTRY(Yuv, int, RAWToARGB,
              (const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width, int height),
              (src, srcStride, dst, dstStride, width, height), -1)
FORWARD_ENTRY(Yuv, int, ARGBAttenuate,
              (const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width, int height),
              (src, srcStride, dst, dstStride, width, height), -1)

}  // extern "C"
}  // namespace libyuv
