// librsvg, cairo and GObject for the program's own SVG icons, loaded at the first icon drawn
// here: with their own dependencies (GIO, Pango, pixman, libxml2 and more) they would
// otherwise be mapped and relocated at every start, and the viewer's window draws its icons
// from kept rasters or through the SVG decoder's helper. Without a library a document does
// not open, a surface reports an error and nothing is drawn, so the icon is a failed render.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include "platform/sys/lazy_entry.h"

LAZY_LIBRARY(Rsvg, "librsvg-2.so.2")
LAZY_LIBRARY(Cairo, "libcairo.so.2")
LAZY_LIBRARY(GObjectLib, "libgobject-2.0.so.0")

extern "C" {

FORWARD_ENTRY(Rsvg, RsvgHandle*, rsvg_handle_new_from_data, (const guint8* data, gsize length, GError** error),
              (data, length, error), nullptr)
FORWARD_VOID_ENTRY(Rsvg, rsvg_handle_set_dpi, (RsvgHandle * handle, double dpi), (handle, dpi))
FORWARD_ENTRY(Rsvg, gboolean, rsvg_handle_render_document,
              (RsvgHandle * handle, cairo_t* cr, const RsvgRectangle* viewport, GError** error),
              (handle, cr, viewport, error), FALSE)
FORWARD_ENTRY(Rsvg, gboolean, rsvg_handle_get_intrinsic_size_in_pixels,
              (RsvgHandle * handle, gdouble* out_width, gdouble* out_height), (handle, out_width, out_height), FALSE)
FORWARD_VOID_ENTRY(Rsvg, rsvg_handle_get_intrinsic_dimensions,
                   (RsvgHandle * handle, gboolean* out_has_width, RsvgLength* out_width, gboolean* out_has_height,
                    RsvgLength* out_height, gboolean* out_has_viewbox, RsvgRectangle* out_viewbox),
                   (handle, out_has_width, out_width, out_has_height, out_height, out_has_viewbox, out_viewbox))

FORWARD_ENTRY(Cairo, int, cairo_format_stride_for_width, (cairo_format_t format, int width), (format, width), -1)
FORWARD_ENTRY(Cairo, cairo_surface_t*, cairo_image_surface_create_for_data,
              (unsigned char* data, cairo_format_t format, int width, int height, int stride),
              (data, format, width, height, stride), nullptr)
FORWARD_ENTRY(Cairo, cairo_status_t, cairo_surface_status, (cairo_surface_t * surface), (surface),
              CAIRO_STATUS_NULL_POINTER)
FORWARD_VOID_ENTRY(Cairo, cairo_surface_flush, (cairo_surface_t * surface), (surface))
FORWARD_VOID_ENTRY(Cairo, cairo_surface_destroy, (cairo_surface_t * surface), (surface))
FORWARD_ENTRY(Cairo, cairo_t*, cairo_create, (cairo_surface_t * target), (target), nullptr)
FORWARD_ENTRY(Cairo, cairo_status_t, cairo_status, (cairo_t * cr), (cr), CAIRO_STATUS_NULL_POINTER)
FORWARD_VOID_ENTRY(Cairo, cairo_destroy, (cairo_t * cr), (cr))

FORWARD_VOID_ENTRY(GObjectLib, g_object_unref, (gpointer object), (object))

}  // extern "C"
