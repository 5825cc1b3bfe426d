// Interface icons through librsvg into a cairo image surface, whose ARGB32 format is
// premultiplied B, G, R, A in memory on this little-endian machine. The documents are the
// program's own, so they render in-process (outside pictures go through the decoder's
// helper program instead).
#include "platform/imaging/svg_icon.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat::imaging {

namespace {

// Draws the parsed document with its viewport width × height onto transparent black.
bool Draw(RsvgHandle* handle, int width, int height, std::vector<std::uint8_t>& pixels) {
  GError* err = nullptr;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  std::vector<std::uint8_t> surfaceBytes(static_cast<std::size_t>(stride) * height, 0);
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(surfaceBytes.data(), CAIRO_FORMAT_ARGB32, width, height, stride);
  bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    ok = rsvg_handle_render_document(handle, cr, &viewport, &err) && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  cairo_surface_destroy(surface);
  if (err) g_error_free(err);
  if (!ok) return false;
  pixels.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    std::memcpy(pixels.data() + static_cast<std::size_t>(y) * width * 4, surfaceBytes.data() + static_cast<std::size_t>(y) * stride,
                static_cast<std::size_t>(width) * 4);
  }
  return true;
}

// The parsed document at 96 DPI, or null when it is no SVG librsvg reads.
RsvgHandle* OpenDocument(std::string_view document) {
  GError* err = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(document.data()), document.size(), &err);
  if (!handle) {
    if (err) g_error_free(err);
    return nullptr;
  }
  rsvg_handle_set_dpi(handle, 96.0);
  return handle;
}

}  // namespace

bool RenderSvgIcon(std::string_view document, int width, int height, std::vector<std::uint8_t>& pixels) {
  pixels.clear();
  if (document.empty() || width < 1 || height < 1 || width > 4096 || height > 4096) return false;
  RsvgHandle* handle = OpenDocument(document);
  if (!handle) return false;
  const bool ok = Draw(handle, width, height, pixels);
  g_object_unref(handle);
  return ok;
}

bool RenderSvgIconFitted(std::string_view document, int side, std::vector<std::uint8_t>& pixels, int& width,
                         int& height) {
  pixels.clear();
  width = height = 0;
  if (document.empty() || side < 1 || side > 4096) return false;
  RsvgHandle* handle = OpenDocument(document);
  if (!handle) return false;
  gdouble w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w <= 0 || h <= 0) {
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength lw{}, lh{};
    RsvgRectangle box{};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &lw, &hasHeight, &lh, &hasViewBox, &box);
    w = hasViewBox && box.width > 0 && box.height > 0 ? box.width : 1;
    h = hasViewBox && box.width > 0 && box.height > 0 ? box.height : 1;
  }
  const double scale = side / std::max(w, h);
  width = std::clamp(static_cast<int>(std::lround(w * scale)), 1, side);
  height = std::clamp(static_cast<int>(std::lround(h * scale)), 1, side);
  const bool ok = Draw(handle, width, height, pixels);
  g_object_unref(handle);
  if (!ok) width = height = 0;
  return ok;
}

}  // namespace plat::imaging
