/*
 * Holds the state and the callback for one rendered frame: a test fills in the device, canvas
 * size, interpolation and image, then hands Draw and the scene to RenderFrame.
 */
#pragma once
// One picture drawn as the single view draws it, for the device tests.
#include "tests/window/device/test_pictures.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/renderer.h"

// gfx must be set before Draw runs, as Draw dereferences it at once. Without a shown bitmap, Draw
// returns before drawing the picture.
struct PictureScene {
  render::GfxDevice* gfx = nullptr;
  render::Renderer renderer;
  render::Viewport viewport;
  render::ShownPicture shown;
  int interpolation = 1;
  float canvasW = 0, canvasH = 0;

  static void Draw(void* user, plat::gfx::DeviceContext* ctx) {
    auto* s = static_cast<PictureScene*>(user);
    EnsureShownBitmaps(*s->gfx, s->shown, {});
    s->renderer.outputScale = s->gfx->SdrScale();
    s->renderer.linear = s->gfx->LinearOutput();
    s->renderer.ResetForGeneration(s->gfx->deviceGeneration);
    if (!s->shown.shownBitmap) return;
    s->renderer.DrawShownImage(ctx, s->shown.shownBitmap, {s->canvasW, s->canvasH}, s->viewport, s->interpolation, 0,
                               s->gfx->deviceGeneration, {}, false, nullptr, 1.0f, nullptr, nullptr);
  }
};
