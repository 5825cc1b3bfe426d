/*
 * Turns SVG text into premultiplied pixels with librsvg and cairo. Font rules go to Pango before
 * any text is laid out; a document is then opened, measured and drawn through one handle, which
 * SvgDocumentRef frees. The caller chooses the output size and scale between measuring and
 * drawing.
 */
#include "core/decode/svg_render/svg_render.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <string>

namespace vrellcore {

namespace {

// The largest side of one cairo image surface; larger pictures render in tiles.
constexpr uint32_t kCairoTile = 32767;
// Text with no family of its own is set in the default family's fonts (RegisterSvgFonts).
constexpr char kDefaultFamilyCss[] = ":root { font-family: sans-serif; }";

}  // namespace

SvgDocumentRef::~SvgDocumentRef() {
  if (h) g_object_unref(h);
}

bool OpenSvgDocument(const uint8_t* text, uint64_t textSize, bool hasText, SvgDocumentRef& doc) {
  {
    GError* err = nullptr;
    // Success is judged by the handle alone; the error is only freed.
    doc.h = rsvg_handle_new_from_data(text, static_cast<gsize>(textSize), &err);
    if (err) g_error_free(err);
  }
  if (!doc.h) return false;
  // Set before any size is asked for, because physical units depend on it: 1in becomes 96 pixels.
  rsvg_handle_set_dpi(doc.h, 96.0);
  if (hasText) {
    GError* err = nullptr;
    rsvg_handle_set_stylesheet(doc.h, reinterpret_cast<const guint8*>(kDefaultFamilyCss), sizeof(kDefaultFamilyCss) - 1,
                               &err);
    if (err) g_error_free(err);
  }
  return true;
}

void SvgDocumentSize(RsvgHandle* h, double& w, double& hgt) {
  w = 0;
  hgt = 0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &hgt)) return;
  // A width of 100% gives no pixel size by itself; with a viewBox of 0 0 24 16 the result is then
  // 24 x 16.
  gboolean hasW = FALSE, hasH = FALSE, hasVb = FALSE;
  RsvgLength lw{}, lh{};
  RsvgRectangle vb{};
  rsvg_handle_get_intrinsic_dimensions(h, &hasW, &lw, &hasH, &lh, &hasVb, &vb);
  if (hasVb) {
    w = vb.width;
    hgt = vb.height;
  } else {
    w = 0;
    hgt = 0;
  }
}

bool RenderSvgInto(RsvgHandle* h, uint8_t* pixels, uint32_t outW, uint32_t outH, float scale, double docW,
                   double docH) {
  const uint32_t stride = outW * 4;
  // A picture 40000 pixels wide takes two columns, 32767 and 7233 pixels wide.
  for (uint32_t y0 = 0; y0 < outH; y0 += kCairoTile) {
    for (uint32_t x0 = 0; x0 < outW; x0 += kCairoTile) {
      const uint32_t tw = std::min(kCairoTile, outW - x0), th = std::min(kCairoTile, outH - y0);
      // The tile is a window into the full buffer, so it keeps the whole picture's stride.
      cairo_surface_t* s = cairo_image_surface_create_for_data(pixels + uint64_t(y0) * stride + uint64_t(x0) * 4,
                                                               CAIRO_FORMAT_ARGB32, static_cast<int>(tw),
                                                               static_cast<int>(th), static_cast<int>(stride));
      if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
      }
      cairo_t* cr = cairo_create(s);
      // Cairo applies the later scale to points first, so the shift stays in output pixels: at
      // scale 2, x = 16384 lands on 32768, which is column 1 of the tile at 32767.
      cairo_translate(cr, -static_cast<double>(x0), -static_cast<double>(y0));
      cairo_scale(cr, scale, scale);
      const RsvgRectangle viewport{0, 0, docW, docH};
      GError* err = nullptr;
      const gboolean ok = rsvg_handle_render_document(h, cr, &viewport, &err);
      if (err) g_error_free(err);
      const bool good = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
      cairo_destroy(cr);
      cairo_surface_flush(s);
      cairo_surface_destroy(s);
      if (!ok || !good) return false;
    }
  }
  return true;
}

void UseSvgFontRules(std::string_view rules) {
  if (rules.empty()) return;
  FcConfig* cfg = FcConfigCreate();
  if (!cfg) return;
  // The parser needs a terminated string, which a string_view does not promise.
  const std::string text(rules);
  if (!FcConfigParseAndLoadFromMemory(cfg, reinterpret_cast<const FcChar8*>(text.c_str()), FcTrue) ||
      !FcConfigParseAndLoad(cfg, nullptr, FcTrue) || !FcConfigBuildFonts(cfg)) {
    FcConfigDestroy(cfg);
    return;
  }
  // Pango's default map belongs to the calling thread, so the rules reach only text laid out
  // there.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  // The configuration lives as long as the helper's process, which renders one document.
  if (map && PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), cfg);
}

}  // namespace vrellcore
