// Printing: the fit on pages of every shape, and one page printed into a PDF with the
// annotations in, centred, transparency as white; a cancel prints nothing.
#include <unistd.h>

#include "editor/ui/output/print_fit.h"
#include "platform/sys/message_box.h"
#include "tests/editor_output/output_fixture.h"
#include "tests/support/pdf_pages.h"

using outputtest::Exists;
using outputtest::OutputTest;
using outputtest::Solid;

TEST(PrintFit, FillsTheWidthOrTheHeightAndCentres) {
  struct Case {
    int w, h, pw, ph;
    RECT r;
  };
  const Case cases[] = {
      {1600, 900, 2480, 3508, {0, 1056, 2480, 2451}},   // landscape on portrait: the width, centred vertically
      {900, 1600, 2480, 3508, {253, 0, 2226, 3508}},    // tall: the height, centred horizontally
      {100, 100, 2480, 3508, {0, 514, 2480, 2994}},     // small images are enlarged to the width
      {3000, 1, 2480, 3508, {0, 1753, 2480, 1754}},     // at least one pixel high
      {1, 30000, 2480, 3508, {1239, 0, 1240, 3508}},    // at least one pixel wide
      {500, 500, 500, 500, {0, 0, 500, 500}},
  };
  for (const Case& c : cases) {
    const RECT r = editorprint::FitToPage(c.w, c.h, c.pw, c.ph);
    EXPECT_EQ(r.left, c.r.left) << c.w << "x" << c.h;
    EXPECT_EQ(r.top, c.r.top) << c.w << "x" << c.h;
    EXPECT_EQ(r.right, c.r.right) << c.w << "x" << c.h;
    EXPECT_EQ(r.bottom, c.r.bottom) << c.w << "x" << c.h;
  }
}

TEST_F(OutputTest, PrintsOnePageWithTheAnnotationsCentredAndTransparencyWhite) {
  // A wide image, its left half transparent, its right half blue, with a black stroke.
  SBgraImage image = Solid(400, 200, 0xFF0000FFu);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) image.pixels[static_cast<std::size_t>(y) * 1600 + 4 * x + 3] = 0;
  image.hasAlpha = true;
  CEditorWindow* w = Open(Write("wide.png", image));
  ASSERT_NE(w, nullptr);
  SAnnotation a;
  a.kind = 1;
  a.color = 0;
  a.width = 20;
  a.points = {POINT{220, 100}, POINT{380, 100}};
  w->document.AddAnnotation(a);
  const std::string pdf = dir_ + "/out.pdf";
  testenv::ScopedEnv file("PELLAVO_EDITOR_PRINT_FILE", pdf);
  {
    testenv::ScopedEnv answer("PELLAVO_TEST_DIALOG_ANSWER", "cancel");
    w->Print();
    EXPECT_FALSE(Exists(pdf));
    EXPECT_EQ(editortest::MessageStartingWith("[Editor] 인쇄"), "");
  }
  testenv::ScopedEnv answer("PELLAVO_TEST_DIALOG_ANSWER", "ok");
  w->Print();
  ASSERT_TRUE(Exists(pdf));
  EXPECT_TRUE(editortest::HasMessage("[Editor] 인쇄 wide.png"));
  const testpdf::Info info = testpdf::ReadInfo(pdf);
  EXPECT_EQ(info.pages, 1);
  const testpdf::Page page = testpdf::Render(pdf, 1, 30, dir_ + "/page");
  ASSERT_GT(page.width, 0);
  // Fitted to the width: the image band is half the page width high, centred vertically.
  const int bandTop = (page.height - page.width / 2) / 2;
  int r, g, b;
  page.At(page.width / 4, page.height / 2, r, g, b);  // the transparent half: white
  EXPECT_GT(r, 240);
  EXPECT_GT(b, 240);
  page.At(page.width * 7 / 8, bandTop + 3, r, g, b);  // blue
  EXPECT_LT(r, 40);
  EXPECT_GT(b, 200);
  page.At(page.width * 3 / 4, page.height / 2, r, g, b);  // the stroke
  EXPECT_LT(r + g + b, 120);
  page.At(page.width / 2, bandTop / 2, r, g, b);  // above the band: the paper
  EXPECT_GT(r + g + b, 700);
  EXPECT_TRUE(w->document.modified);  // printing changes nothing
}
