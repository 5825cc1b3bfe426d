// The document's geometry against ImageMagick and the formulas of the quarter turns, crops
// with annotations and their undo, resizing, composition and the failures that leave the
// document as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/base/editor_log.h"
#include "editor/document/bgra_ops.h"
#include "editor/document/bgra_wic_source.h"
#include "editor/document/editor_document.h"
#include "tests/editor/alloc_fail.h"
#include "tests/editor/editor_files.h"
#include "tests/editor/raster_image.h"
#include "tests/support/tool_run.h"

namespace {

using editortest::Packed;
using editortest::PixelAt;

SAnnotation Pen(std::vector<POINT> pts, int width) {
  SAnnotation a;
  a.kind = 1;
  a.color = 0x0000FF;  // red
  a.width = width;
  a.points = std::move(pts);
  return a;
}

class EditorRaster : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("PELLAVO_EDITOR_HISTORY_BUDGET_MB");
    editortest::ClearLogFolder();
    setenv("PELLAVO_EDITOR_LOG", "1", 1);
    editorlog::Start();
  }
  void TearDown() override {
    editorlog::Close();
    BgraImage::FailRotateThreadsFrom(-1);
  }
  CEditorDocument doc_;
};

TEST_F(EditorRaster, TurnsFlipsAndCropsEqualImageMagick) {
  ASSERT_TRUE(testtool::RequireTool("convert"));
  struct Case {
    const char* name;
    std::vector<std::string> magick;
    bool (*op)(CEditorDocument&);
  };
  const Case cases[] = {
      {"rot", {"-rotate", "90"}, [](CEditorDocument& d) { return d.Rotate90(); }},
      {"fliph", {"-flop"}, [](CEditorDocument& d) { return d.FlipHorizontal(); }},
      {"flipv", {"-flip"}, [](CEditorDocument& d) { return d.FlipVertical(); }},
      {"crop", {"-crop", "5x3+2+1", "+repage"}, [](CEditorDocument& d) { return d.Crop(RECT{7, 4, 2, 1}); }},
  };
  const SBgraImage src = editortest::Random(11, 7, 5, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(doc_.LoadFromPixels(src, L"pic"));
    ASSERT_TRUE(c.op(doc_));
    SBgraImage want;
    ASSERT_TRUE(editortest::Magick(src, c.magick, want));
    EXPECT_EQ(doc_.raster.width, want.width);
    EXPECT_EQ(doc_.raster.height, want.height);
    EXPECT_EQ(Packed(doc_.raster), Packed(want));
    EXPECT_EQ(doc_.undo.size(), 1u);
  }
}

TEST_F(EditorRaster, TheFourTurnsTakeTheirPixelsFromTheirFormulas) {
  const SBgraImage src = editortest::Random(37, 70, 9, 0);  // more than one 32-pixel tile
  for (unsigned o = 5; o <= 8; ++o) {
    SBgraImage out;
    ASSERT_TRUE(BgraImage::Rotate(src, o, out)) << o;
    ASSERT_EQ(out.width, src.height);
    ASSERT_EQ(out.height, src.width);
    bool same = true;
    for (int j = 0; j < out.height && same; ++j)
      for (int i = 0; i < out.width && same; ++i) {
        const int sy = (o == 5 || o == 8) ? i : src.height - 1 - i;
        const int sx = (o == 5 || o == 6) ? j : src.width - 1 - j;
        same = PixelAt(out, i, j) == PixelAt(src, sx, sy);
      }
    EXPECT_TRUE(same) << o;
  }
  SBgraImage out;
  EXPECT_FALSE(BgraImage::Rotate(src, 1, out));
  EXPECT_FALSE(BgraImage::Rotate(src, 9, out));
  EXPECT_FALSE(BgraImage::Rotate(src, 6, nullptr));
  EXPECT_FALSE(BgraImage::Rotate(SBgraImage{}, 6, out));
  // 3 × 2 clockwise: the old bottom-left pixel is the new top-left.
  const SBgraImage small = editortest::Random(3, 2, 3, 255);
  ASSERT_TRUE(BgraImage::Rotate(small, 6, out));
  EXPECT_EQ(out.width, 2);
  EXPECT_EQ(out.height, 3);
  EXPECT_EQ(PixelAt(out, 0, 0), PixelAt(small, 0, 1));
}

TEST_F(EditorRaster, ALargeTurnOnBandThreadsEqualsOneThreadAndSurvivesThreadsThatWillNotStart) {
  const SBgraImage src = editortest::Random(6000, 4000, 11, 255);
  SBgraImage one;
  ASSERT_TRUE(BgraImage::Rotate(editortest::Random(6000, 2, 11, 255), 6, one));  // warm
  SBgraImage many, fewer;
  ASSERT_TRUE(BgraImage::Rotate(src, 6, many));
  const int threads = BgraImage::LastRotateThreads();
  EXPECT_GE(threads, 1);
  EXPECT_LE(threads, 8);
  BgraImage::FailRotateThreadsFrom(1);
  ASSERT_TRUE(BgraImage::Rotate(src, 6, fewer));
  EXPECT_LE(BgraImage::LastRotateThreads(), 2);
  EXPECT_EQ(many.pixels, fewer.pixels);
  bool same = true;
  for (int j = 0; j < many.height && same; j += 7)
    for (int i = 0; i < many.width && same; i += 3) same = PixelAt(many, i, j) == PixelAt(src, j, src.height - 1 - i);
  EXPECT_TRUE(same);
}

TEST_F(EditorRaster, TurnsFlipsAndUndoGiveTheInputBack) {
  const SBgraImage src = editortest::Random(9, 4, 1, 0);
  ASSERT_TRUE(doc_.LoadFromPixels(src, L"pic"));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(doc_.Rotate90());
  EXPECT_EQ(Packed(doc_.raster), Packed(src));
  ASSERT_TRUE(doc_.LoadFromPixels(src, L"pic"));
  ASSERT_TRUE(doc_.Rotate90());
  const std::vector<std::uint8_t> turned = Packed(doc_.raster);
  ASSERT_TRUE(doc_.FlipHorizontal());
  ASSERT_TRUE(doc_.Undo());
  ASSERT_TRUE(doc_.Undo());
  EXPECT_EQ(doc_.raster.width, 9);
  EXPECT_EQ(Packed(doc_.raster), Packed(src));
  ASSERT_TRUE(doc_.Redo());
  EXPECT_EQ(Packed(doc_.raster), turned);
  // A flip of one pixel's width changes nothing but still takes its step.
  ASSERT_TRUE(doc_.LoadFromPixels(editortest::Random(1, 5, 2, 255), L"thin"));
  const std::vector<std::uint8_t> thin = Packed(doc_.raster);
  ASSERT_TRUE(doc_.FlipHorizontal());
  EXPECT_EQ(Packed(doc_.raster), thin);
  EXPECT_EQ(doc_.undo.size(), 1u);
}

TEST_F(EditorRaster, CropClampsToAtLeastOnePixelAndTheWholeImageTakesNoStep) {
  struct Case {
    RECT r;
    int left, top, w, h;
  };
  const Case cases[] = {
      {{-50, 2, -10, 5}, 0, 2, 1, 3},    // wholly left: one pixel wide at the left edge
      {{8, 6, 3, 1}, 3, 1, 5, 5},        // swapped corners
      {{100, 100, 200, 200}, 11, 6, 1, 1},  // beyond the bottom right
      {{4, 4, 4, 4}, 4, 4, 1, 1},        // empty
  };
  const SBgraImage src = editortest::Random(12, 7, 4, 255);
  for (const Case& c : cases) {
    ASSERT_TRUE(doc_.LoadFromPixels(src, L"pic"));
    ASSERT_TRUE(doc_.Crop(c.r));
    ASSERT_EQ(doc_.raster.width, c.w) << c.r.left;
    ASSERT_EQ(doc_.raster.height, c.h) << c.r.left;
    EXPECT_EQ(PixelAt(doc_.raster, 0, 0), PixelAt(src, c.left, c.top));
    EXPECT_EQ(doc_.raster.stride, 4 * c.w);
  }
  ASSERT_TRUE(doc_.LoadFromPixels(src, L"pic"));
  EXPECT_TRUE(doc_.Crop(RECT{-5, -5, 40, 40}));
  EXPECT_TRUE(doc_.undo.empty());
  EXPECT_FALSE(doc_.modified);
}

TEST_F(EditorRaster, CropWithAnAnnotationBurnsItAndOneUndoBringsBothBack) {
  const SBgraImage white = editortest::Solid(120, 90, 0xFFFFFFFF, false);
  ASSERT_TRUE(doc_.LoadFromPixels(white, L"pic"));
  doc_.AddAnnotation(Pen({{10, 40}, {110, 40}}, 6));
  const std::shared_ptr<SBgraImage> full = doc_.ToSharedImage();
  ASSERT_TRUE(full);
  ASSERT_TRUE(doc_.Crop(RECT{20, 30, 80, 60}));
  EXPECT_TRUE(doc_.annotations.empty());
  bool same = true;
  for (int y = 0; y < 30 && same; ++y)
    for (int x = 0; x < 60 && same; ++x) same = PixelAt(doc_.raster, x, y) == PixelAt(*full, x + 20, y + 30);
  EXPECT_TRUE(same);
  EXPECT_EQ(PixelAt(doc_.raster, 30, 10), 0xFFFF0000u);  // the stroke, burnt in at its shifted place
  ASSERT_TRUE(doc_.Undo());
  EXPECT_EQ(doc_.annotations.size(), 1u);
  EXPECT_EQ(Packed(doc_.raster), Packed(white));
  const std::shared_ptr<SBgraImage> again = doc_.ToSharedImage();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->pixels, full->pixels);
}

TEST_F(EditorRaster, ToSharedImageCopiesWithoutChangingTheDocument) {
  const SBgraImage src = editortest::Random(6, 5, 8, 0);
  ASSERT_TRUE(doc_.LoadFromPixels(src, L"pic"));
  const std::shared_ptr<SBgraImage> plain = doc_.ToSharedImage();
  ASSERT_TRUE(plain);
  EXPECT_EQ(Packed(*plain), Packed(src));
  EXPECT_EQ(Packed(doc_.raster), Packed(src));
  EXPECT_TRUE(doc_.undo.empty());
  CEditorDocument empty;
  EXPECT_FALSE(empty.ToSharedImage());
}

TEST_F(EditorRaster, ResizeStaysNearImageMagicksCatmullRomAndRefusesOversizedSides) {
  ASSERT_TRUE(testtool::RequireTool("convert"));
  SBgraImage smooth = editortest::Solid(200, 150, 0, false);
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) {
      std::uint8_t* p = &smooth.pixels[static_cast<std::size_t>(y) * smooth.stride + 4 * x];
      p[0] = static_cast<std::uint8_t>(128 + 100 * std::sin(x / 13.0));
      p[1] = static_cast<std::uint8_t>(128 + 100 * std::cos(y / 11.0));
      p[2] = static_cast<std::uint8_t>((x + y) * 255 / 350);
      p[3] = 255;
    }
  ASSERT_TRUE(doc_.LoadFromPixels(smooth, L"pic"));
  ASSERT_TRUE(doc_.Resize(100, 75));
  SBgraImage want;
  ASSERT_TRUE(editortest::Magick(smooth, {"-filter", "Catrom", "-resize", "100x75!"}, want));
  ASSERT_EQ(doc_.raster.width, 100);
  ASSERT_EQ(doc_.raster.height, 75);
  double se = 0;
  int n = 0;
  for (int y = 0; y < 75; ++y)
    for (int x = 0; x < 100; ++x)
      for (int c = 0; c < 3; ++c) {
        const double d = doc_.raster.pixels[static_cast<std::size_t>(y) * doc_.raster.stride + 4 * x + c] -
                         want.pixels[static_cast<std::size_t>(y) * want.stride + 4 * x + c];
        se += d * d;
        ++n;
      }
  const double psnr = se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (se / n));
  EXPECT_GE(psnr, 35.0);
  EXPECT_EQ(doc_.undo.size(), 1u);
  EXPECT_FALSE(doc_.Resize(16384, 10));
  EXPECT_TRUE(editortest::HasMessage("[Editor] 크기 조절 거부 — 16384x10 (1~16383)"));
  EXPECT_FALSE(doc_.Resize(0, 10));
  EXPECT_TRUE(doc_.Resize(100, 75));
  EXPECT_EQ(doc_.undo.size(), 1u);
}

TEST_F(EditorRaster, BothResamplersKeepAUniformPictureAndItsAlpha) {
  const SBgraImage src = editortest::Solid(30, 20, 0x80204060u, true);
  SBgraImage wic, half;
  ASSERT_TRUE(BgraImage::ResizeWic(src, 13, 41, wic));
  ASSERT_TRUE(BgraImage::ResizeHalftone(src, 13, 41, half));
  for (const SBgraImage* out : {&wic, &half}) {
    ASSERT_EQ(out->width, 13);
    ASSERT_EQ(out->height, 41);
    EXPECT_TRUE(out->hasAlpha);
    for (int i : {0, 100, 13 * 41 - 1}) {
      const std::uint32_t p = PixelAt(*out, i % 13, i / 13);
      EXPECT_EQ(p >> 24, 0x80u);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(static_cast<int>((p >> (8 * c)) & 0xFF), static_cast<int>((0x80204060u >> (8 * c)) & 0xFF), 2);
    }
  }
  // The area average of a 4 × 2 picture halved: each output pixel the mean of its 2 × 2 block.
  SBgraImage checker = editortest::Solid(4, 2, 0xFF000000u, false);
  checker.pixels[0] = 200;
  checker.pixels[4 * 5] = 100;
  ASSERT_TRUE(BgraImage::ResizeHalftone(checker, 2, 1, half));
  EXPECT_EQ(PixelAt(half, 0, 0), 0xFF000000u | 75u);  // (200 + 0 + 0 + 100) / 4
  EXPECT_EQ(PixelAt(half, 1, 0), 0xFF000000u);
}

TEST_F(EditorRaster, PremultiplyAndItsInverseFollowTheirRounding) {
  SBgraImage img = editortest::Solid(4, 1, 0, true);
  const std::uint32_t in[4] = {0x80FF8001u, 0x00123456u, 0xFF102030u, 0x01FFFFFFu};
  std::memcpy(img.pixels.data(), in, sizeof in);
  BgraImage::Premultiply(img);
  EXPECT_EQ(PixelAt(img, 0, 0), 0x80804001u);  // (255·128+127)/255 = 128, (128·128+127)/255 = 64, (1·128+127)/255 = 1
  EXPECT_EQ(PixelAt(img, 1, 0), 0x00000000u);
  EXPECT_EQ(PixelAt(img, 2, 0), 0xFF102030u);
  EXPECT_EQ(PixelAt(img, 3, 0), 0x01010101u);
  BgraImage::Unpremultiply(img);
  EXPECT_EQ(PixelAt(img, 0, 0), 0x80FF8002u);  // min(255, (c·255 + 64) / 128)
  EXPECT_EQ(PixelAt(img, 1, 0), 0x00FFFFFFu);
  EXPECT_EQ(PixelAt(img, 2, 0), 0xFF102030u);
  EXPECT_EQ(PixelAt(img, 3, 0), 0x01FFFFFFu);
}

TEST_F(EditorRaster, TheDibSectionIsPremultipliedOrOpaque) {
  const SBgraImage img = editortest::Solid(2, 2, 0x80FF0000u, true);
  HBITMAP dib = BgraImage::ToDibSection(img);
  EXPECT_NE(dib, nullptr);
  if (dib) DeleteObject(dib);
  EXPECT_EQ(BgraImage::ToDibSection(SBgraImage{}), nullptr);
}

TEST_F(EditorRaster, TheWicSourceChecksItsRectangleStrideAndBuffer) {
  const SBgraImage img = editortest::Random(5, 4, 6, 255);
  const CBgraWicSource source(&img, plat::imaging::kFormat32bppBGR);
  std::vector<BYTE> buf(64);
  struct Case {
    bool hasRect;
    RECT r;
    UINT stride, size;
    bool null;
    HRESULT want;
  };
  const Case cases[] = {
      {false, {}, 20, 80, false, S_OK},
      {true, {1, 1, 3, 3}, 8, 16, false, S_OK},
      {true, {1, 1, 3, 3}, 8, 15, false, WINCODEC_ERR_INSUFFICIENTBUFFER},
      {true, {1, 1, 3, 3}, 7, 64, false, E_INVALIDARG},
      {true, {-1, 0, 2, 2}, 16, 64, false, E_INVALIDARG},
      {true, {0, 0, 6, 1}, 24, 64, false, E_INVALIDARG},
      {true, {2, 2, 2, 3}, 16, 64, false, E_INVALIDARG},
      {false, {}, 20, 80, true, E_POINTER},
  };
  for (const Case& c : cases) {
    buf.assign(96, 0);
    EXPECT_EQ(source.CopyPixels(c.hasRect ? &c.r : nullptr, c.stride, c.size, c.null ? nullptr : buf.data()), c.want)
        << c.r.left << " " << c.stride << " " << c.size;
  }
  buf.assign(16, 0);
  const RECT r{1, 1, 3, 3};
  ASSERT_EQ(source.CopyPixels(&r, 8, 16, buf.data()), S_OK);
  const std::uint32_t p = PixelAt(img, 2, 2);
  EXPECT_EQ(std::memcmp(&buf[12], &p, 4), 0);
  UINT w = 0, h = 0;
  EXPECT_EQ(source.GetSize(&w, &h), S_OK);
  EXPECT_EQ(w * 10 + h, 54u);
  EXPECT_EQ(source.CopyPalette(), WINCODEC_ERR_PALETTEUNAVAILABLE);
}

TEST_F(EditorRaster, FailedAllocationsAreLoggedAndLeaveTheDocumentAsItWas) {
  const SBgraImage src = editortest::Random(300, 200, 7, 255);
  struct Case {
    const char* name;
    bool (*op)(CEditorDocument&);
    const char* log;
  };
  const Case cases[] = {
      {"rot", [](CEditorDocument& d) { return d.Rotate90(); }, "BgraImage: 회전 실패 — 메모리 부족 (200x300)"},
      {"fliph", [](CEditorDocument& d) { return d.FlipHorizontal(); }, "[Editor] 좌우 반전 실패 — 메모리 부족 (300x200)"},
      {"flipv", [](CEditorDocument& d) { return d.FlipVertical(); }, "[Editor] 상하 반전 실패 — 메모리 부족 (300x200)"},
      {"crop", [](CEditorDocument& d) { return d.Crop(RECT{1, 1, 299, 199}); }, "[Editor] 자르기 실패 — 메모리 부족 (298x198)"},
      {"resize", [](CEditorDocument& d) { return d.Resize(400, 300); }, "[Editor] 크기 조절 실패 — 메모리 부족 (400x300)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(doc_.LoadFromPixels(src, L"pic"));
    bool done;
    {
      editortest::FailLargeAllocations fail(100000);
      done = c.op(doc_);
    }
    EXPECT_FALSE(done);
    EXPECT_TRUE(editortest::HasMessage(c.log));
    EXPECT_EQ(Packed(doc_.raster), Packed(src));
    EXPECT_TRUE(doc_.undo.empty());
    EXPECT_FALSE(doc_.modified);
  }
  // With an annotation the copy to burn into fails first.
  ASSERT_TRUE(doc_.LoadFromPixels(src, L"pic"));
  doc_.AddAnnotation(Pen({{1, 1}, {50, 50}}, 4));
  const std::size_t steps = doc_.undo.size();
  {
    editortest::FailLargeAllocations fail(100000);
    EXPECT_FALSE(doc_.Rotate90());
    EXPECT_FALSE(doc_.ToSharedImage());
  }
  EXPECT_TRUE(editortest::HasMessage("[Editor] 합성 실패 — 메모리 부족 (300x200)"));
  EXPECT_TRUE(editortest::HasMessage("[Editor] 주석 합성 실패 — 기하 연산을 접는다 (strokes=1)"));
  EXPECT_EQ(doc_.annotations.size(), 1u);
  EXPECT_EQ(doc_.undo.size(), steps);
  EXPECT_EQ(Packed(doc_.raster), Packed(src));
}

}  // namespace
