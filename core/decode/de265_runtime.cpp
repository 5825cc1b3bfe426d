// libde265, the HEVC decoder of BPG files, loaded at the first BPG picture instead of at the
// start of the process (its static initialisers and its tables are otherwise paid by every
// start). Without the library no decoder context is made and every call answers an error,
// so the route fails cleanly.
#include <libde265/de265.h>

#include "platform/sys/lazy_entry.h"

LAZY_LIBRARY(De265, "libde265.so.0")

extern "C" {

FORWARD_ENTRY(De265, de265_decoder_context*, de265_new_decoder, (void), (), nullptr)
FORWARD_ENTRY(De265, de265_error, de265_free_decoder, (de265_decoder_context * ctx), (ctx),
              DE265_ERROR_LIBRARY_NOT_INITIALIZED)
FORWARD_VOID_ENTRY(De265, de265_set_parameter_bool, (de265_decoder_context * ctx, enum de265_param param, int value),
                   (ctx, param, value))
FORWARD_ENTRY(De265, de265_error, de265_push_NAL,
              (de265_decoder_context * ctx, const void* data, int length, de265_PTS pts, void* user),
              (ctx, data, length, pts, user), DE265_ERROR_LIBRARY_NOT_INITIALIZED)
FORWARD_ENTRY(De265, de265_error, de265_flush_data, (de265_decoder_context * ctx), (ctx),
              DE265_ERROR_LIBRARY_NOT_INITIALIZED)
FORWARD_ENTRY(De265, de265_error, de265_decode, (de265_decoder_context * ctx, int* more), (ctx, more),
              DE265_ERROR_LIBRARY_NOT_INITIALIZED)
FORWARD_ENTRY(De265, de265_error, de265_get_warning, (de265_decoder_context * ctx), (ctx), DE265_OK)
FORWARD_ENTRY(De265, const de265_image*, de265_peek_next_picture, (de265_decoder_context * ctx), (ctx), nullptr)
FORWARD_ENTRY(De265, int, de265_get_image_width, (const de265_image* img, int channel), (img, channel), 0)
FORWARD_ENTRY(De265, int, de265_get_image_height, (const de265_image* img, int channel), (img, channel), 0)
FORWARD_ENTRY(De265, int, de265_get_bits_per_pixel, (const de265_image* img, int channel), (img, channel), 0)
FORWARD_ENTRY(De265, de265_chroma, de265_get_chroma_format, (const de265_image* img), (img), de265_chroma_mono)
FORWARD_ENTRY(De265, const uint8_t*, de265_get_image_plane, (const de265_image* img, int channel, int* stride),
              (img, channel, stride), nullptr)
FORWARD_ENTRY(De265, int, de265_isOK, (de265_error err), (err), 0)

}  // extern "C"
