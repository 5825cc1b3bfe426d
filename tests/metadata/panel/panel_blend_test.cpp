// The panel laid over a picture from its rows' spans and its kept shapes gives the captured
// frame that blitting the whole bitmap and drawing every shape straight gives: at 96 and 192
// dpi, at the top, scrolled, with a button or the link under the mouse, and while it slides
// in at a partial offset. At rest, held with the picture and laid with it row by row (as the
// window's frame draws it), it gives that frame too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "tests/foundation/test_registry.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/window/device/fake_window.h"
#include "tests/window/device/test_pictures.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/panel/panel_canvas.h"
#include "viewer/metadata/panel/panel_geometry.h"
#include "viewer/metadata/panel/panel_shapes.h"
#include "viewer/render/gfx_device.h"

using app::AppContext;
using metadata::ExifInfo;
using metadata::ExifPanel;
using metadata::ExifTextMember;

using namespace plat::gfx;

namespace {

constexpr int kW = 1280, kH = 900;

std::wstring TempPng(const std::string& name) {
  static const std::string dir = testenv::MakeTempDir("panel-blend");
  return plat::Utf8ToWide(dir + "/" + name);
}

// A camera's metadata, enough rows to be taller than the view.
ExifInfo Camera() {
  ExifInfo info;
  const std::pair<ExifTextMember, const wchar_t*> fields[] = {
      {&ExifInfo::fileName, L"IMG_0042.JPG"},     {&ExifInfo::fileSize, L"9.12 MB"},
      {&ExifInfo::dimensions, L"6000 x 4000"},    {&ExifInfo::formatName, L"JPEG"},
      {&ExifInfo::make, L"Vrell Optics"},         {&ExifInfo::model, L"VX-100"},
      {&ExifInfo::lens, L"VX 24-70mm f/2.8"},     {&ExifInfo::exposureTime, L"1/125 sec"},
      {&ExifInfo::fNumber, L"f/2.8"},             {&ExifInfo::iso, L"200"},
      {&ExifInfo::focalLength, L"35.0 mm"},       {&ExifInfo::exposureBias, L"-0.3 EV"},
      {&ExifInfo::meteringMode, L"Pattern"},      {&ExifInfo::flash, L"Off, did not fire"},
      {&ExifInfo::whiteBalance, L"Auto"},         {&ExifInfo::exposureProgram, L"Aperture priority"},
      {&ExifInfo::colorSpace, L"sRGB"},           {&ExifInfo::lightSource, L"Daylight"},
      {&ExifInfo::exposureMode, L"Auto"},         {&ExifInfo::sceneCaptureType, L"Standard"},
      {&ExifInfo::contrast, L"Normal"},           {&ExifInfo::saturation, L"Normal"},
      {&ExifInfo::sharpness, L"Normal"},          {&ExifInfo::xResolution, L"300"},
      {&ExifInfo::yResolution, L"300"},           {&ExifInfo::orientation, L"Horizontal (normal)"},
      {&ExifInfo::dateTimeOriginal, L"2024:05:02 14:31:07"},
      {&ExifInfo::artist, L"A. Photographer"},    {&ExifInfo::copyright, L"(c) 2024 A. Photographer"},
      {&ExifInfo::gpsLatitudeText, L"37.550000\u00B0 N"}, {&ExifInfo::gpsLongitudeText, L"126.990000\u00B0 E"},
      {&ExifInfo::gpsAltitude, L"38.0 m"}};
  for (const auto& [member, value] : fields) info.*member = value;
  info.hasGps = true;
  info.parsed = true;
  return info;
}

struct Scene {
  AppContext* ctx = nullptr;
  BitmapPtr picture;
  bool straight = false;  // the whole bitmap and every shape drawn straight
  float x0 = 0;           // the straight frame's slide offset
  static void Draw(void* user, DeviceContext* dc) {
    auto* s = static_cast<Scene*>(user);
    dc->DrawBitmap(s->picture, {0, 0, kW, kH}, 1, Interpolation::NearestNeighbor, nullptr);
    AppContext& ctx = *s->ctx;
    if (!s->straight) {
      ExifPanel::Paint(ctx, dc);
      return;
    }
    const ExifPanel& p = ctx.exifPanel;
    const metadata::Metrics m = metadata::MetricsFor(ctx.dpi);
    const float H = static_cast<float>(kH);
    const RectF dest{s->x0, 0, s->x0 + m.W, H}, source{0, p.scrollY, m.W, p.scrollY + H};
    dc->DrawBitmap(p.cachedBitmap, dest, 1, Interpolation::Linear, &source);
    const metadata::PanelShapes shapes = metadata::ShapesOver(p, m, s->x0, H, true);
    for (const auto* group : {&shapes.highlight, &shapes.bar, &shapes.buttons})
      for (const metadata::Shape& shape : *group) metadata::DrawShape(*dc, ctx.gfx, shape);
  }
};

// The panel shown with its full rows of Camera() at `dpi`, scrolling on; false without a device.
bool ShowDetailedPanel(AppContext& ctx, int dpi) {
  ctx.dpi = dpi;
  if (!ctx.gfx.Init(fakewin::Window())) return false;
  ctx.settings.values.ExifPanelScroll = true;
  ExifPanel& panel = ctx.exifPanel;
  panel.visible = true;
  panel.detailed = true;
  panel.info = Camera();
  return true;
}

// Shapes over a noise picture, laid either from their kept bitmaps or drawn straight.
struct KeptShapeScene {
  AppContext* ctx;
  BitmapPtr picture;
  metadata::KeptShapes kept;
  std::vector<metadata::Shape> shapes;
  bool straight = false;

  // `mix` and `shift` pick the noise, so that two tests do not share a picture.
  bool MakePicture(std::uint32_t mix, int shift) {
    std::vector<uint32_t> noise(static_cast<size_t>(kW) * kH);
    for (size_t i = 0; i < noise.size(); ++i)
      noise[i] = 0xff000000u | static_cast<uint32_t>((i * mix) >> shift & 0xffffff);
    return SUCCEEDED(ctx->gfx.context->CreateBitmap({kW, kH}, noise.data(), kW * 4, PixelFormat::Bgra8Premultiplied,
                                                    {}, nullptr, picture));
  }
  static void Draw(void* user, DeviceContext* dc) {
    auto* s = static_cast<KeptShapeScene*>(user);
    dc->DrawBitmap(s->picture, {0, 0, kW, kH}, 1, Interpolation::NearestNeighbor, nullptr);
    ASSERT_TRUE(metadata::KeptShapes::Suits(*dc));
    if (s->straight)
      for (const metadata::Shape& shape : s->shapes) metadata::DrawShape(*dc, s->ctx->gfx, shape);
    else
      s->kept.Draw(*dc, s->ctx->gfx, s->shapes);
  }
  // Captures the frame laid from the kept bitmaps (held with the picture for an overlay when
  // `held`, its draws laid by rows counted in `heldRows`), then the straight one, as
  // `name`-*.png, and tells whether their pixels are the same.
  bool held = false;
  std::uint64_t heldRows = 0;
  bool KeptFrameIsTheStraightOne(const std::string& name) {
    straight = false;
    ctx->gfx.capturePath = TempPng(name + "-kept.png");
    ctx->gfx.overlayExpected = held;
    const std::uint64_t before = ctx->gfx.context->HeldRowDraws();
    ctx->gfx.RenderFrame(&Draw, this);
    heldRows = ctx->gfx.context->HeldRowDraws() - before;
    straight = true;
    ctx->gfx.capturePath = TempPng(name + "-straight.png");
    ctx->gfx.RenderFrame(&Draw, this);
    const testpic::Frame k = testpic::Read(TempPng(name + "-kept.png"));
    const testpic::Frame st = testpic::Read(TempPng(name + "-straight.png"));
    return k.ok && st.ok && k.px == st.px;
  }
};

class PanelBlend : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    foundation::Initialize();
    metadata::SetValuesBeside(true);  // as the program draws, whatever a failed test left
    fakewin::S().width = kW;
    fakewin::S().height = kH;
  }
  fakewin::Scope fake;
};

TEST_F(PanelBlend, TheSpansAndKeptShapesGiveTheFrameOfTheWholeBlitAndStraightShapes) {
  for (const int dpi : {96, 192}) {
    SCOPED_TRACE(dpi);
    AppContext ctx;
    ASSERT_TRUE(ShowDetailedPanel(ctx, dpi));
    ExifPanel& panel = ctx.exifPanel;
    std::vector<uint32_t> noise(static_cast<size_t>(kW) * kH);
    for (size_t i = 0; i < noise.size(); ++i)
      noise[i] = 0xff000000u | static_cast<uint32_t>((i * 2654435761u) >> 8 & 0xffffff);
    Scene scene;
    scene.ctx = &ctx;
    ASSERT_TRUE(SUCCEEDED(ctx.gfx.context->CreateBitmap({kW, kH}, noise.data(), kW * 4,
                                                        PixelFormat::Bgra8Premultiplied, {}, nullptr, scene.picture)));
    const float d = static_cast<float>(dpi) / 96;
    struct Case {
      const char* name;
      float scrollY;
      int hovered;
      bool sliding;
    } const cases[] = {
        {"top", 0, -1, false},         {"notch", 57 * d, 0, false},  {"two-notches", 114 * d, 2, false},
        {"bottom", 1e6f, 1, false},    {"link", 0, 3, false},        {"sliding", 0, -1, true},
        {"top-again", 0, -1, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      panel.scrollY = c.scrollY;
      panel.hoveredButton = c.hovered;
      panel.animating = c.sliding;
      panel.animOpening = true;
      const DWORD tick = GetTickCount();
      panel.animStartTick = tick - 97;  // 97 of the slide's 250 ms: a partial offset
      scene.straight = false;
      const std::string name = std::string(c.name) + std::to_string(dpi);
      ctx.gfx.capturePath = TempPng(name + "-kept.png");
      ctx.gfx.RenderFrame(&Scene::Draw, &scene);
      const DWORD elapsed = GetTickCount() - tick;
      const testpic::Frame kept = testpic::Read(TempPng(name + "-kept.png"));
      ASSERT_TRUE(kept.ok);
      ASSERT_TRUE(panel.cachedBitmap);
      if (panel.AtRest()) {
        const std::uint64_t before = ctx.gfx.context->HeldRowDraws();
        ctx.gfx.overlayExpected = true;
        ctx.gfx.capturePath = TempPng(name + "-held.png");
        ctx.gfx.RenderFrame(&Scene::Draw, &scene);
        const testpic::Frame held = testpic::Read(TempPng(name + "-held.png"));
        ASSERT_TRUE(held.ok);
        EXPECT_TRUE(held.px == kept.px) << "the panel laid with the picture differs";
        // The picture, the rows' bitmap and the shapes, each laid row by row; the picture
        // alone under a view scrolled by part of a pixel (to the bottom of rows whose height
        // is not whole), whose bitmap is drawn by the painter.
        const bool wholeScroll = panel.scrollY == std::floor(panel.scrollY);
        EXPECT_GE(ctx.gfx.context->HeldRowDraws() - before, wholeScroll ? 3u : 1u);
      }
      // The slide's offset for each millisecond the frame may have read.
      const metadata::Metrics m = metadata::MetricsFor(dpi);
      if (c.sliding) {
        const float x0 = 97.0f / 250.0f * m.W - m.W;
        EXPECT_NE(x0, std::floor(x0)) << "a partial offset";
      }
      bool same = false;
      for (DWORD t = 97; t <= 97 + (c.sliding ? elapsed : 0) && !same; ++t) {
        scene.x0 = c.sliding ? static_cast<float>(t) / 250.0f * m.W - m.W : 0.0f;
        scene.straight = true;
        ctx.gfx.capturePath = TempPng(name + "-straight.png");
        ctx.gfx.RenderFrame(&Scene::Draw, &scene);
        const testpic::Frame straight = testpic::Read(TempPng(name + "-straight.png"));
        ASSERT_TRUE(straight.ok);
        same = kept.px == straight.px;
      }
      EXPECT_TRUE(same) << "the laid-down panel differs from the straight one";
      panel.animating = false;
    }
    // Frames that show the same panel draw no shape anew.
    const std::uint64_t renders = metadata::KeptShapeRenders();
    panel.scrollY = 0;
    panel.hoveredButton = -1;
    scene.straight = false;
    ctx.gfx.RenderFrame(&Scene::Draw, &scene);
    ctx.gfx.RenderFrame(&Scene::Draw, &scene);
    EXPECT_EQ(metadata::KeptShapeRenders(), renders);
  }
}

// Shapes moved by whole pixels (the scroll thumb at a scroll position it comes back to) are
// laid down from the bitmaps kept for them, without drawing them anew; moved by part of a
// pixel, they are drawn anew; either way the frame is the one drawing them straight gives.
// A frame holding its picture for them keeps it held while bitmaps are drawn anew.
TEST_F(PanelBlend, ShapesMovedByWholePixelsAreLaidFromTheirKeptBitmaps) {
  AppContext ctx;
  ASSERT_TRUE(ShowDetailedPanel(ctx, 144));
  KeptShapeScene scene{&ctx};
  scene.held = true;
  ASSERT_TRUE(scene.MakePicture(40503u, 4));
  using Kind = metadata::Shape::Kind;
  // Places in eighths of a pixel, which whole-pixel moves keep exactly.
  const std::vector<metadata::Shape> base = {
      {Kind::RoundedFill, 880.0f, 61.375f, 885.25f, 461.625f, 2.625f, ColorF{1, 1, 1, 0.45f}},
      {Kind::Disc, 42.0f, 60.75f, 22.5f, 22.5f, 0, ColorF{0.12f, 0.12f, 0.12f, 0.55f}},
      {Kind::Line, 30.125f, 50.625f, 52.875f, 71.25f, 2.125f, ColorF{1, 1, 1, 0.8f}},
      {Kind::Frame, 95.5f, 44.5f, 120.5f, 77.875f, 2.125f, ColorF{1, 1, 1, 0.95f}},
  };
  const auto moved = [&](float dx, float dy) {
    std::vector<metadata::Shape> out = base;
    for (metadata::Shape& s : out) {
      s.a += dx, s.b += dy;
      if (s.kind != Kind::Disc) s.c += dx, s.d += dy;
    }
    return out;
  };
  struct Case {
    const char* name;
    float dx, dy;
    std::uint64_t renders;  // bitmaps drawn anew for the frame
  } const cases[] = {{"base", 0, 0, 4}, {"whole-pixels", 3, 41, 0}, {"back", 0, 0, 0},
                     {"part-of-a-pixel", 0, 0.375f, 4}, {"part-moved-by-whole-pixels", -7, 113.375f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene.shapes = moved(c.dx, c.dy);
    const std::uint64_t before = scene.kept.Renders();
    EXPECT_TRUE(scene.KeptFrameIsTheStraightOne(std::string("shapes-") + c.name))
        << "the kept shapes differ from the straight ones";
    EXPECT_EQ(scene.kept.Renders() - before, c.renders);
    // The clear, the picture and the four shapes, laid together by rows.
    EXPECT_EQ(scene.heldRows, 6u);
  }
}

// A tall rounded fill (the scroll track, the thumb wherever a scroll puts it) laid from its
// kept bitmap, which is made from a shorter fill, gives the frame that filling it straight
// gives: tops and bottoms anywhere within a pixel, radii of the three scales, heights from a
// few straight rows to most of the view.
TEST_F(PanelBlend, TallRoundedFillsAreLaidAsFillingThemStraightWherever) {
  AppContext ctx;
  ASSERT_TRUE(ShowDetailedPanel(ctx, 96));
  KeptShapeScene scene{&ctx};
  ASSERT_TRUE(scene.MakePicture(2246822519u, 6));
  using Kind = metadata::Shape::Kind;
  struct Case {
    float d;          // the scale: the bar's width and radius follow it
    float top, tall;  // px
  } const cases[] = {{1.0f, 36.0f, 1000.0f},      {1.0f, 36.3712f, 151.918f},  {1.0f, 211.0917f, 151.918f},
                     {1.5f, 54.61f, 287.33f},     {1.5f, 400.999f, 23.7f},     {2.0f, 72.0f, 1800.0f / 2},
                     {2.0f, 113.4567f, 303.25f},  {2.0f, 600.0001f, 28.0f * 2}, {1.0f, 50.5f, 15.25f}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "fill-" + std::to_string(n++);
    SCOPED_TRACE(name);
    const float x = kW - 8.0f * c.d, w = 3.5f * c.d;
    scene.shapes = {{Kind::RoundedFill, x, c.top, x + w, c.top + c.tall, w / 2, ColorF{1, 1, 1, 0.45f}},
                    {Kind::RoundedFill, x - 40, c.top + 0.25f, x - 40 + w, c.top + c.tall - 0.375f, w / 2,
                     ColorF{1, 1, 1, 0.10f}}};
    EXPECT_TRUE(scene.KeptFrameIsTheStraightOne(name)) << "the kept fill differs from the straight one";
  }
}

// Rows a scroll brings into view are composed into the same bitmap, with the pixels that a
// rebuild composing them at once gives; rows laid out once are not laid out again.
TEST_F(PanelBlend, ScrollingComposesTheRowsItShowsAsARebuildThereWould) {
  for (const int dpi : {96, 192}) {
    SCOPED_TRACE(dpi);
    AppContext ctx;
    ASSERT_TRUE(ShowDetailedPanel(ctx, dpi));
    ExifPanel& panel = ctx.exifPanel;
    std::vector<uint32_t> grey(static_cast<size_t>(kW) * kH, 0xff606060u);
    Scene scene;
    scene.ctx = &ctx;
    ASSERT_TRUE(SUCCEEDED(ctx.gfx.context->CreateBitmap({kW, kH}, grey.data(), kW * 4,
                                                        PixelFormat::Bgra8Premultiplied, {}, nullptr, scene.picture)));
    ctx.gfx.RenderFrame(&Scene::Draw, &scene);
    ASSERT_TRUE(panel.cachedBitmap);
    ASSERT_GT(panel.contentHeight, static_cast<float>(kH)) << "rows below the view";
    const std::uint64_t made = metadata::LayoutsMade();
    const float d = static_cast<float>(dpi) / 96;
    for (const float scroll : {57 * d, 171 * d, 1e6f}) {
      // Composed at the top, then scrolled.
      panel.scrollY = 0;
      panel.dirty = true;
      ctx.gfx.RenderFrame(&Scene::Draw, &scene);
      const BitmapPtr atTop = panel.cachedBitmap;
      panel.scrollY = scroll;
      const std::string name = "scroll" + std::to_string(dpi) + "-" + std::to_string(static_cast<int>(scroll));
      ctx.gfx.capturePath = TempPng(name + ".png");
      ctx.gfx.RenderFrame(&Scene::Draw, &scene);
      EXPECT_EQ(panel.cachedBitmap, atTop) << "no rebuild";
      // The same rows composed at once at this scroll.
      panel.dirty = true;
      ctx.gfx.capturePath = TempPng(name + "-rebuilt.png");
      ctx.gfx.RenderFrame(&Scene::Draw, &scene);
      EXPECT_NE(panel.cachedBitmap, atTop);
      const testpic::Frame scrolled = testpic::Read(TempPng(name + ".png"));
      const testpic::Frame rebuilt = testpic::Read(TempPng(name + "-rebuilt.png"));
      ASSERT_TRUE(scrolled.ok && rebuilt.ok);
      EXPECT_TRUE(scrolled.px == rebuilt.px) << "the scrolled rows differ from a rebuild's";
    }
    // The same rows again: every text comes from the kept layouts.
    EXPECT_GT(made, 0u);
    const std::uint64_t before = metadata::LayoutsMade();
    panel.scrollY = 0;
    panel.dirty = true;
    ctx.gfx.RenderFrame(&Scene::Draw, &scene);
    EXPECT_EQ(metadata::LayoutsMade(), before);
  }
}

// A rebuild into a buffer that an earlier composition of other values laid leaves the rows
// it would lay alike as they are, and lays the others: each frame is the frame of the same
// rows composed into a buffer of its own, and a changed value shows.
TEST_F(PanelBlend, ARebuildLaysTheRowsThatChangedAsAFreshBufferWould) {
  for (const int dpi : {96, 192}) {
    SCOPED_TRACE(dpi);
    AppContext ctx;
    ASSERT_TRUE(ShowDetailedPanel(ctx, dpi));
    ExifPanel& panel = ctx.exifPanel;
    std::vector<uint32_t> grey(static_cast<size_t>(kW) * kH, 0xff606060u);
    Scene scene;
    scene.ctx = &ctx;
    ASSERT_TRUE(SUCCEEDED(ctx.gfx.context->CreateBitmap({kW, kH}, grey.data(), kW * 4,
                                                        PixelFormat::Bgra8Premultiplied, {}, nullptr, scene.picture)));
    const auto frame = [&](const std::string& name) {
      panel.dirty = true;
      ctx.gfx.capturePath = TempPng(name + std::to_string(dpi) + ".png");
      ctx.gfx.RenderFrame(&Scene::Draw, &scene);
      return testpic::Read(TempPng(name + std::to_string(dpi) + ".png"));
    };
    // Both kept buffers hold the first values' rows.
    frame("first-a");
    const testpic::Frame first = frame("first-b");
    ASSERT_TRUE(first.ok);
    struct Change {
      const char* name;
      ExifTextMember member;
      const wchar_t* value;
    } const changes[] = {{"iso", &ExifInfo::iso, L"6400"},
                         {"exposure", &ExifInfo::exposureTime, L"1/8000 sec"},
                         {"name", &ExifInfo::fileName, L"IMG_0043.JPG"}};
    testpic::Frame before = first;
    for (const Change& c : changes) {
      SCOPED_TRACE(c.name);
      panel.info.*c.member = c.value;
      const std::uint64_t laid = metadata::RowsLaid();
      const testpic::Frame reused = frame(std::string(c.name) + "-reused");
      ASSERT_TRUE(reused.ok);
      const std::uint64_t relaid = metadata::RowsLaid() - laid;
      EXPECT_GT(relaid, 0u) << "the changed row is laid";
      EXPECT_LT(relaid, static_cast<std::uint64_t>(kH) / 2) << "the rows alike are left as they are";
      EXPECT_FALSE(reused.px == before.px) << "the change shows";
      // The same rows into a buffer no composition has laid: both kept ones held.
      const BitmapPtr held = panel.cachedBitmap;
      frame(std::string(c.name) + "-other");
      const BitmapPtr heldToo = panel.cachedBitmap;
      const std::uint64_t freshFrom = metadata::RowsLaid();
      const testpic::Frame fresh = frame(std::string(c.name) + "-fresh");
      ASSERT_TRUE(fresh.ok);
      EXPECT_GE(metadata::RowsLaid() - freshFrom, static_cast<std::uint64_t>(kH)) << "every row laid";
      EXPECT_TRUE(reused.px == fresh.px) << "the reused buffer's rows differ from a fresh buffer's";
      before = reused;
    }
    // A rebuild in a frame held for the panel at rest, as the window's frame is: the new rows
    // are drawn off the frame's target, so the picture, the rows' bitmap and the shapes are
    // still laid together row by row, to the frame an unheld rebuild of them gives.
    panel.info.iso = L"25600";
    const std::uint64_t rowDraws = ctx.gfx.context->HeldRowDraws(), tiles = metadata::TilesMade();
    ctx.gfx.overlayExpected = true;
    const testpic::Frame held = frame("held-rebuild");
    ASSERT_TRUE(held.ok);
    EXPECT_GT(metadata::TilesMade(), tiles) << "the changed row is drawn in the held frame";
    EXPECT_GE(ctx.gfx.context->HeldRowDraws() - rowDraws, 3u);
    const testpic::Frame unheld = frame("unheld-rebuild");
    ASSERT_TRUE(unheld.ok);
    EXPECT_TRUE(held.px == unheld.px) << "the held rebuild's frame differs";
    panel.info = Camera();
    const testpic::Frame again = frame("again");
    ASSERT_TRUE(again.ok);
    EXPECT_TRUE(again.px == first.px) << "the first values again";
  }
}

// The rows [top, top + count) of a bitmap's pixels.
std::vector<std::uint8_t> RowsOf(const BitmapPtr& bitmap, std::uint32_t top, std::uint32_t count) {
  const std::uint8_t* data = nullptr;
  std::uint32_t pitch = 0;
  if (!bitmap || !bitmap->Map(data, pitch) || top + count > bitmap->Height()) return {};
  std::vector<std::uint8_t> out;
  for (std::uint32_t y = top; y < top + count; ++y)
    out.insert(out.end(), data + static_cast<std::size_t>(y) * pitch,
               data + static_cast<std::size_t>(y) * pitch + bitmap->Width() * 4);
  return out;
}

// The English labels for as long as it lasts (the program's language files, the choice in the
// registry), then the built-in Korean again.
struct EnglishLabels {
  EnglishLabels() {
    testreg::SetString(L"Language", L"en");
    foundation::ResetForTesting(plat::Utf8ToWide(testenv::BinDir() + "/Language"));
    foundation::Initialize();
  }
  ~EnglishLabels() {
    testreg::Delete(L"Language");
    foundation::ResetForTesting(L"");
    foundation::Initialize();
  }
};

// A row's value drawn beside its label, each with a tile of its own, gives the frame of the
// row drawn as its whole line: the value in the same place and on the same baseline, and a
// value too long for the room beside its label wrapping under the label. Only where the two
// halos meet between them may a pixel differ, by the rounding of each.
TEST_F(PanelBlend, AValueBesideItsLabelGivesTheFrameOfItsWholeLine) {
  EnglishLabels english;
  ASSERT_EQ(foundation::CurrentId(), L"en");
  for (const int dpi : {96, 192}) {
    SCOPED_TRACE(dpi);
    AppContext ctx;
    ASSERT_TRUE(ShowDetailedPanel(ctx, dpi));
    ExifPanel& panel = ctx.exifPanel;
    panel.info.lens.clear();
    for (int i = 0; i < 8; ++i) panel.info.lens += L"VX 24-70mm f/2.8 ";
    panel.info.fileName = L"\uD64D\uAE38\uB3D9.JPG";  // the fallback font's taller line beside a Latin label
    std::vector<uint32_t> grey(static_cast<size_t>(kW) * kH, 0xff606060u);
    Scene scene;
    scene.ctx = &ctx;
    ASSERT_TRUE(SUCCEEDED(ctx.gfx.context->CreateBitmap({kW, kH}, grey.data(), kW * 4, PixelFormat::Bgra8Premultiplied,
                                                        {}, nullptr, scene.picture)));
    const auto frame = [&](bool beside, const std::string& name) {
      metadata::SetValuesBeside(beside);
      panel.dirty = true;
      ctx.gfx.capturePath = TempPng(name + std::to_string(dpi) + ".png");
      ctx.gfx.RenderFrame(&Scene::Draw, &scene);
      return testpic::Read(TempPng(name + std::to_string(dpi) + ".png"));
    };
    const testpic::Frame whole = frame(false, "whole-lines");
    const testpic::Frame beside = frame(true, "beside");
    ASSERT_TRUE(whole.ok && beside.ok);
    ASSERT_EQ(whole.px.size(), beside.px.size());
    int worst = 0;
    for (size_t i = 0; i < whole.px.size(); ++i)
      worst = std::max(worst, std::abs(static_cast<int>(static_cast<uint8_t>(whole.px[i])) -
                                       static_cast<int>(static_cast<uint8_t>(beside.px[i]))));
    EXPECT_LE(worst, 2) << "a value beside its label is not where its whole line puts it";
  }
}

// A rebuild at another dpi whose rows' bitmap is made but whose band layer is not leaves the
// shown rows with their own metrics, fonts and colours: the rows a scroll in that frame
// brings into view are the rows a rebuild at the old dpi composes there.
TEST_F(PanelBlend, AFailedRebuildLeavesTheShownRowsComposedWithTheirOwnMetrics) {
  AppContext ctx;
  ASSERT_TRUE(ShowDetailedPanel(ctx, 96));
  ExifPanel& panel = ctx.exifPanel;
  panel.info.model = L"VX-100 Failed Rebuild";  // a row no other frame has composed at 168 dpi
  std::vector<uint32_t> grey(static_cast<size_t>(kW) * kH, 0xff606060u);
  Scene scene;
  scene.ctx = &ctx;
  ASSERT_TRUE(SUCCEEDED(ctx.gfx.context->CreateBitmap({kW, kH}, grey.data(), kW * 4, PixelFormat::Bgra8Premultiplied,
                                                      {}, nullptr, scene.picture)));
  ctx.gfx.RenderFrame(&Scene::Draw, &scene);
  const BitmapPtr shown = panel.cachedBitmap;
  ASSERT_TRUE(shown);
  ASSERT_GT(panel.contentHeight, 171.0f + kH);
  const float linkTop = panel.linkTop, linkBottom = panel.linkBottom;

  panel.scrollY = 171;
  ctx.dpi = 168;
  plat::gfx::DeviceFaults& faults = plat::gfx::Faults();
  faults.passBitmapCreate = 1;  // the new rows' bitmap
  faults.failBitmapCreate = 1;  // the band layer of the rows at 168 dpi
  ctx.gfx.RenderFrame(&Scene::Draw, &scene);
  const int failed = 1 - faults.failBitmapCreate, passed = 1 - faults.passBitmapCreate;
  faults.failBitmapCreate = faults.passBitmapCreate = 0;
  ASSERT_EQ(passed, 1);
  ASSERT_EQ(failed, 1);
  EXPECT_EQ(panel.cachedBitmap, shown);
  EXPECT_EQ(panel.cachedDpi, 96);
  EXPECT_EQ(panel.linkTop, linkTop);
  EXPECT_EQ(panel.linkBottom, linkBottom);
  const std::vector<std::uint8_t> scrolled = RowsOf(shown, 171, kH);

  ctx.dpi = 96;
  panel.dirty = true;
  ctx.gfx.RenderFrame(&Scene::Draw, &scene);
  ASSERT_NE(panel.cachedBitmap, shown);
  EXPECT_FALSE(panel.dirty);
  const std::vector<std::uint8_t> rebuilt = RowsOf(panel.cachedBitmap, 171, kH);
  ASSERT_FALSE(rebuilt.empty());
  EXPECT_TRUE(scrolled == rebuilt) << "the rows composed after the failed rebuild differ from a rebuild's";
}

// Values of 5,000 characters wrap far below their rows: the rows are drawn (their text cut
// where the bitmap ends), a scroll to the end composes the rest, and no frame fails.
TEST_F(PanelBlend, FiveThousandCharacterValuesAreDrawnAndScrolledThrough) {
  AppContext ctx;
  ASSERT_TRUE(ShowDetailedPanel(ctx, 192));
  ExifPanel& panel = ctx.exifPanel;
  for (const ExifTextMember member : {&ExifInfo::make, &ExifInfo::lens, &ExifInfo::artist, &ExifInfo::copyright,
                                      &ExifInfo::sharpness, &ExifInfo::gpsAltitude})
    panel.info.*member = std::wstring(5000, L'x');
  panel.info.model = std::wstring(2500, L'w') + L" " + std::wstring(2499, L'y');
  std::vector<uint32_t> grey(static_cast<size_t>(kW) * kH, 0xff606060u);
  Scene scene;
  scene.ctx = &ctx;
  ASSERT_TRUE(SUCCEEDED(ctx.gfx.context->CreateBitmap({kW, kH}, grey.data(), kW * 4, PixelFormat::Bgra8Premultiplied,
                                                      {}, nullptr, scene.picture)));
  const std::uint64_t tiles = metadata::TilesMade();
  for (const float scroll : {0.0f, 600.0f, 1e6f}) {
    panel.scrollY = scroll;
    const std::wstring path = TempPng("long" + std::to_string(static_cast<int>(scroll)) + ".png");
    ctx.gfx.capturePath = path;
    ctx.gfx.RenderFrame(&Scene::Draw, &scene);
    ASSERT_TRUE(panel.cachedBitmap);
    EXPECT_FALSE(panel.dirty);
    EXPECT_LE(panel.cachedBitmap->Height(), 16384u);
    // The long value's text is on screen: a light pixel in the text column below the first rows.
    const testpic::Frame f = testpic::Read(path);
    ASSERT_TRUE(f.ok);
    int light = 0;
    for (uint32_t y = 300; y < kH; ++y)
      for (uint32_t x = 40; x < 600; ++x) light += f.At(x, y)[1] > 200;
    EXPECT_GT(light, 100);
  }
  EXPECT_GT(metadata::TilesMade(), tiles);
}

}  // namespace
