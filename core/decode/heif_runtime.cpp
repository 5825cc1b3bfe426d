// libheif, loaded at the first HEIF or AVIF-in-HEIF picture instead of at the start of the
// process: with libde265, x265, dav1d and libaom beneath it, it is the largest set of
// libraries the decoder reaches, and most pictures never need it. Without the library the
// context cannot be made and every call answers an error, so the route fails cleanly.
#include <libheif/heif.h>

#include "platform/sys/lazy_entry.h"

// Heif is the tag that ties the entries below to this one library: each forwarder names it as its
// first argument, so they share a single load. The name carries the major number 1 of the shared
// object, which stands for its binary interface, and heif.h above has to describe that same
// interface. With another major number the structures passed by value, such as heif_error, could
// differ in layout without the compiler noticing.
LAZY_LIBRARY(Heif, "libheif.so.1")

namespace {

// The answer of each forwarder that returns a heif_error when the library cannot be reached. Its
// code differs from heif_error_Ok, so a caller that compares only the code, as AddTile in
// heif_tiles.cpp does, takes the failure path without knowing that libheif is absent. The message
// is a string literal: it lives as long as the process, and nobody has to free it, just as with
// libheif's own messages.
const heif_error kNoLibrary = {heif_error_Plugin_loading_error, heif_suberror_Unspecified, "libheif is not available"};

}  // namespace

extern "C" {

// Each entry gives the library tag, return type, name, parameter list, the same parameters as call
// arguments, and last the value answered without the library. The names and C linkage are
// libheif's own, so callers include heif.h and call as usual. A fallback has to be a value callers
// already treat as failure or absence: null for a pointer, 0 for a count or byte size, -1 for a
// bit depth or a decoded picture's side. In AddTile a width of -1 would never equal the tile's
// width, so the tile is refused. The void entries have no fallback to give.
FORWARD_ENTRY(Heif, heif_context*, heif_context_alloc, (void), (), nullptr)
FORWARD_VOID_ENTRY(Heif, heif_context_free, (heif_context * ctx), (ctx))
FORWARD_ENTRY(Heif, heif_error, heif_context_read_from_memory_without_copy,
              (heif_context * ctx, const void* mem, size_t size, const heif_reading_options* options),
              (ctx, mem, size, options), kNoLibrary)
FORWARD_ENTRY(Heif, heif_error, heif_context_get_primary_image_handle,
              (heif_context * ctx, heif_image_handle** handle), (ctx, handle), kNoLibrary)
FORWARD_ENTRY(Heif, heif_error, heif_decode_image,
              (const heif_image_handle* handle, heif_image** img, heif_colorspace colorspace, heif_chroma chroma,
               const heif_decoding_options* options),
              (handle, img, colorspace, chroma, options), kNoLibrary)
FORWARD_ENTRY(Heif, int, heif_image_get_bits_per_pixel_range, (const heif_image* img, heif_channel channel),
              (img, channel), -1)
FORWARD_ENTRY(Heif, const uint8_t*, heif_image_get_plane_readonly,
              (const heif_image* img, heif_channel channel, int* stride), (img, channel, stride), nullptr)
FORWARD_ENTRY(Heif, int, heif_image_get_primary_width, (const heif_image* img), (img), -1)
FORWARD_ENTRY(Heif, int, heif_image_get_primary_height, (const heif_image* img), (img), -1)
FORWARD_VOID_ENTRY(Heif, heif_image_release, (const heif_image* img), (img))
FORWARD_VOID_ENTRY(Heif, heif_image_handle_release, (const heif_image_handle* handle), (handle))
FORWARD_ENTRY(Heif, int, heif_image_handle_get_width, (const heif_image_handle* handle), (handle), 0)
FORWARD_ENTRY(Heif, int, heif_image_handle_get_height, (const heif_image_handle* handle), (handle), 0)
FORWARD_ENTRY(Heif, int, heif_image_handle_has_alpha_channel, (const heif_image_handle* handle), (handle), 0)
FORWARD_ENTRY(Heif, int, heif_image_handle_get_luma_bits_per_pixel, (const heif_image_handle* handle), (handle), -1)
FORWARD_ENTRY(Heif, int, heif_image_handle_get_chroma_bits_per_pixel, (const heif_image_handle* handle), (handle),
              -1)
FORWARD_ENTRY(Heif, heif_color_profile_type, heif_image_handle_get_color_profile_type,
              (const heif_image_handle* handle), (handle), heif_color_profile_type_not_present)
FORWARD_ENTRY(Heif, heif_error, heif_image_handle_get_nclx_color_profile,
              (const heif_image_handle* handle, heif_color_profile_nclx** nclx), (handle, nclx), kNoLibrary)
FORWARD_VOID_ENTRY(Heif, heif_nclx_color_profile_free, (heif_color_profile_nclx * nclx), (nclx))
FORWARD_ENTRY(Heif, size_t, heif_image_handle_get_raw_color_profile_size, (const heif_image_handle* handle),
              (handle), 0)
FORWARD_ENTRY(Heif, heif_error, heif_image_handle_get_raw_color_profile,
              (const heif_image_handle* handle, void* data), (handle, data), kNoLibrary)
FORWARD_ENTRY(Heif, int, heif_image_handle_get_number_of_metadata_blocks,
              (const heif_image_handle* handle, const char* type), (handle, type), 0)
FORWARD_ENTRY(Heif, int, heif_image_handle_get_list_of_metadata_block_IDs,
              (const heif_image_handle* handle, const char* type, heif_item_id* ids, int count),
              (handle, type, ids, count), 0)
FORWARD_ENTRY(Heif, size_t, heif_image_handle_get_metadata_size, (const heif_image_handle* handle, heif_item_id id),
              (handle, id), 0)
FORWARD_ENTRY(Heif, heif_error, heif_image_handle_get_metadata,
              (const heif_image_handle* handle, heif_item_id id, void* data), (handle, id, data), kNoLibrary)
FORWARD_ENTRY(Heif, int, heif_image_handle_get_number_of_auxiliary_images,
              (const heif_image_handle* handle, int filter), (handle, filter), 0)
FORWARD_ENTRY(Heif, int, heif_image_handle_get_list_of_auxiliary_image_IDs,
              (const heif_image_handle* handle, int filter, heif_item_id* ids, int count),
              (handle, filter, ids, count), 0)
FORWARD_ENTRY(Heif, heif_error, heif_image_handle_get_auxiliary_image_handle,
              (const heif_image_handle* handle, heif_item_id id, heif_image_handle** aux), (handle, id, aux),
              kNoLibrary)
FORWARD_ENTRY(Heif, heif_error, heif_image_handle_get_auxiliary_type,
              (const heif_image_handle* handle, const char** type), (handle, type), kNoLibrary)
FORWARD_VOID_ENTRY(Heif, heif_image_handle_free_auxiliary_types,
                   (const heif_image_handle* handle, const char** type), (handle, type))

}  // extern "C"
