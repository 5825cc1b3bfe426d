// Objects selected into memory contexts: the first selection of a kind hands back the
// context's default, and selecting that again lets go of the caller's object; a bitmap is drawn
// on by one context at a time (a second one only reads it); deleting an object still selected
// takes it out of the context, so the context never hands back or draws through a handle whose
// memory is free again. A copy between contexts gives the source's pixels wherever they are
// read from: in place, beyond the source's edge, or from the destination itself.
#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/gdi.h"
#include "tests/support/qt_app.h"

namespace {

std::vector<std::string>* g_messages = nullptr;

void Keep(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (g_messages) g_messages->push_back(text.toStdString());
}

class GdiObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    g_messages = &messages_;
    previous_ = qInstallMessageHandler(Keep);
  }
  void TearDown() override {
    qInstallMessageHandler(previous_);
    g_messages = nullptr;
    // Nothing the toolkit said about painters or paint devices.
    for (const std::string& m : messages_) ADD_FAILURE() << m;
  }
  // A w × h top-down 32-bit DIB section; its bits in *bits.
  static HBITMAP Dib(int w, int h, std::uint32_t** bits) {
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* p = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    *bits = static_cast<std::uint32_t*>(p);
    return b;
  }
  static void Fill(HDC dc, int w, int h, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    const RECT r{0, 0, w, h};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  }
  static HFONT Font() {
    LOGFONTW lf{};
    lf.lfHeight = -13;
    return CreateFontIndirectW(&lf);
  }

  std::vector<std::string> messages_;
  QtMessageHandler previous_ = nullptr;
};

TEST_F(GdiObjectsTest, SelectingTheFirstResultBackLetsGoOfTheBitmapForAnotherContext) {
  std::uint32_t* bits = nullptr;
  HBITMAP bitmap = Dib(4, 4, &bits);
  ASSERT_NE(bitmap, nullptr);
  HDC first = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(first, bitmap);
  ASSERT_NE(old, nullptr);
  EXPECT_NE(old, static_cast<HGDIOBJ>(bitmap));
  Fill(first, 4, 4, RGB(0, 0, 255));
  EXPECT_EQ(bits[0] & 0xFFFFFFu, 0x0000FFu);
  EXPECT_EQ(SelectObject(first, old), static_cast<HGDIOBJ>(bitmap));
  // The first context draws nowhere now.
  Fill(first, 4, 4, RGB(0, 255, 0));
  EXPECT_EQ(bits[0] & 0xFFFFFFu, 0x0000FFu);

  HDC second = CreateCompatibleDC(nullptr);
  ASSERT_NE(SelectObject(second, bitmap), nullptr);
  Fill(second, 4, 4, RGB(255, 0, 0));
  EXPECT_EQ(bits[15] & 0xFFFFFFu, 0xFF0000u);
  DeleteDC(second);
  DeleteDC(first);
  EXPECT_TRUE(DeleteObject(bitmap));
}

TEST_F(GdiObjectsTest, ABitmapAnotherContextDrawsOnIsOnlyReadHere) {
  std::uint32_t* bits = nullptr;
  HBITMAP bitmap = Dib(2, 2, &bits);
  std::uint32_t* copyBits = nullptr;
  HBITMAP copy = Dib(2, 2, &copyBits);
  HDC holder = CreateCompatibleDC(nullptr);
  HDC reader = CreateCompatibleDC(nullptr);
  HDC target = CreateCompatibleDC(nullptr);
  ASSERT_NE(SelectObject(holder, bitmap), nullptr);
  ASSERT_NE(SelectObject(target, copy), nullptr);
  ASSERT_NE(SelectObject(reader, bitmap), nullptr);
  Fill(reader, 2, 2, RGB(0, 255, 0));
  Fill(holder, 2, 2, RGB(255, 255, 0));
  EXPECT_EQ(bits[3] & 0xFFFFFFu, 0xFFFF00u);
  EXPECT_TRUE(BitBlt(target, 0, 0, 2, 2, reader, 0, 0, SRCCOPY));
  EXPECT_EQ(copyBits[3] & 0xFFFFFFu, 0xFFFF00u);
  DeleteDC(reader);
  DeleteDC(holder);
  DeleteDC(target);
  DeleteObject(bitmap);
  DeleteObject(copy);
}

// Copies out of a compatible bitmap of eight columns, each its own colour: a part within it
// (drawn from it in place), a part reaching past its right edge (black there) and a copy of the
// bitmap onto itself one column to the right (each column takes the one left of it as it was).
TEST_F(GdiObjectsTest, ACopyGivesTheSourcesPixelsAsTheyWereWhereverItReadsThem) {
  const COLORREF columns[8] = {RGB(200, 0, 0),   RGB(0, 200, 0),   RGB(0, 0, 200),  RGB(200, 200, 0),
                               RGB(200, 0, 200), RGB(0, 200, 200), RGB(90, 90, 90), RGB(250, 250, 250)};
  const auto bgr = [](COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); };
  HBITMAP source = CreateCompatibleBitmap(nullptr, 8, 2);
  HDC from = CreateCompatibleDC(nullptr);
  ASSERT_NE(SelectObject(from, source), nullptr);
  for (int x = 0; x < 8; ++x) {
    HBRUSH brush = CreateSolidBrush(columns[x]);
    const RECT r{x, 0, x + 1, 2};
    FillRect(from, &r, brush);
    DeleteObject(brush);
  }
  std::uint32_t* bits = nullptr;
  HBITMAP target = Dib(6, 2, &bits);
  HDC to = CreateCompatibleDC(nullptr);
  ASSERT_NE(SelectObject(to, target), nullptr);
  const std::uint32_t green = 0x00FF00u;
  struct Case {
    const char* name;
    int sx;
    std::uint32_t want[6];  // the target's first row, 0x00RRGGBB
  };
  const Case cases[] = {
      {"within", 2, {green, bgr(columns[2]), bgr(columns[3]), bgr(columns[4]), bgr(columns[5]), green}},
      {"past the edge", 6, {green, bgr(columns[6]), bgr(columns[7]), 0, 0, green}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(to, 6, 2, RGB(0, 255, 0));
    EXPECT_TRUE(BitBlt(to, 1, 0, 4, 2, from, c.sx, 0, SRCCOPY));
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(bits[x] & 0xFFFFFFu, c.want[x]) << "column " << x;
      EXPECT_EQ(bits[6 + x] & 0xFFFFFFu, c.want[x]) << "second row, column " << x;
    }
  }
  // Onto itself: read back through a copy into the target.
  EXPECT_TRUE(BitBlt(from, 1, 0, 7, 2, from, 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(to, 0, 0, 6, 2, from, 0, 0, SRCCOPY));
  for (int x = 0; x < 6; ++x) EXPECT_EQ(bits[x] & 0xFFFFFFu, bgr(columns[x == 0 ? 0 : x - 1])) << "column " << x;
  DeleteDC(to);
  DeleteDC(from);
  DeleteObject(target);
  DeleteObject(source);
}

TEST_F(GdiObjectsTest, DeletingSelectedObjectsTakesThemOutOfTheContext) {
  std::uint32_t* bits = nullptr;
  HBITMAP bitmap = Dib(3, 3, &bits);
  HFONT font = Font();
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
  HDC dc = CreateCompatibleDC(nullptr);
  const HGDIOBJ defaults[4] = {SelectObject(dc, bitmap), SelectObject(dc, font), SelectObject(dc, pen),
                               SelectObject(dc, brush)};
  for (HGDIOBJ d : defaults) EXPECT_NE(d, nullptr);
  const HGDIOBJ objects[4] = {bitmap, font, pen, brush};
  for (HGDIOBJ o : objects) EXPECT_TRUE(DeleteObject(o));
  // Drawing through the emptied context does nothing and reaches no freed picture.
  Fill(dc, 3, 3, RGB(9, 9, 9));
  Ellipse(dc, 0, 0, 3, 3);
  // The next selection of each kind hands back the default, never the deleted handle.
  std::uint32_t* otherBits = nullptr;
  HBITMAP otherBitmap = Dib(3, 3, &otherBits);
  HFONT otherFont = Font();
  HPEN otherPen = CreatePen(PS_SOLID, 1, RGB(7, 8, 9));
  HBRUSH otherBrush = CreateSolidBrush(RGB(10, 11, 12));
  const HGDIOBJ others[4] = {otherBitmap, otherFont, otherPen, otherBrush};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(SelectObject(dc, others[i]), defaults[i]);
  }
  Fill(dc, 3, 3, RGB(0, 0, 200));
  EXPECT_EQ(otherBits[4] & 0xFFFFFFu, 0x0000C8u);
  DeleteDC(dc);
  for (HGDIOBJ o : others) EXPECT_TRUE(DeleteObject(o));
}

TEST_F(GdiObjectsTest, ADeletedOrUnknownHandleSelectsNothing) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = Font();
  ASSERT_TRUE(DeleteObject(font));
  EXPECT_EQ(SelectObject(dc, font), nullptr);
  EXPECT_EQ(SelectObject(dc, reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1))), nullptr);
  EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
  // Stock brushes are selected as ever.
  EXPECT_NE(SelectObject(dc, GetStockObject(WHITE_BRUSH)), nullptr);
  DeleteDC(dc);
}

}  // namespace
