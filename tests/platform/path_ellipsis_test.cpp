// DT_PATH_ELLIPSIS: a path too long for its box keeps its last folder whole and loses its middle
// to an ellipsis; what DrawTextW draws with it is exactly that text.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/window/gdi.h"
#include "platform/window/gdi_dc.h"
#include "tests/support/qt_app.h"

namespace {

using plat::detail::PathElidedText;

const QString kEllipsis(QChar(0x2026));

TEST(PathEllipsis, KeepsTheLastFolderAndCutsTheMiddle) {
  testenv::EnsureQtApp();
  QFont font;
  font.setPixelSize(13);
  const QFontMetrics m(font);
  const QString path = "/home/someone/Pictures/holidays/2024/the summer trip";
  const QString archive = "/home/someone/comics.zip::volume one\\chapter twelve";
  const int tailWidth = m.horizontalAdvance("/the summer trip");
  struct Case {
    const char* what;
    QString text;
    int width;
    QString starts, ends;  // what the result begins and ends with
    bool cut;
  } const cases[] = {
      {"fits", path, m.horizontalAdvance(path), path, path, false},
      {"middle cut", path, tailWidth + m.horizontalAdvance("/home/so") + m.horizontalAdvance(kEllipsis), "/home",
       kEllipsis + "/the summer trip", true},
      {"archive inner path", archive, m.horizontalAdvance("\\chapter twelve") + 4 * m.horizontalAdvance("W"), "/",
       kEllipsis + "\\chapter twelve", true},
      {"last part too wide", path, tailWidth / 2, kEllipsis + "/", kEllipsis, true},
      {"no separator", "a-single-long-name-without-any-folder", 60, "a-", kEllipsis, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString out = PathElidedText(m, c.text, c.width);
    EXPECT_LE(m.horizontalAdvance(out), c.width) << out.toStdString();
    EXPECT_TRUE(out.startsWith(c.starts)) << out.toStdString();
    EXPECT_TRUE(out.endsWith(c.ends)) << out.toStdString();
    EXPECT_EQ(out.contains(kEllipsis), c.cut) << out.toStdString();
  }
}

// Draws `text` in black on white into a w x h picture with the format's flags.
std::vector<std::uint32_t> Drawn(const std::wstring& text, int w, int h, UINT format) {
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  LOGFONTW lf{};
  lf.lfHeight = -13;
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  RECT r{0, 0, w, h};
  FillRect(dc, &r, white);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
  std::vector<std::uint32_t> out(static_cast<std::uint32_t*>(bits), static_cast<std::uint32_t*>(bits) + w * h);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(font);
  DeleteObject(white);
  DeleteDC(dc);
  DeleteObject(bitmap);
  return out;
}

TEST(PathEllipsis, DrawTextDrawsThePathCutInItsMiddle) {
  testenv::EnsureQtApp();
  const std::wstring path = L"/home/someone/Pictures/holidays/2024/the summer trip";
  const int w = 200, h = 20;
  const std::vector<std::uint32_t> pathCut = Drawn(path, w, h, DT_PATH_ELLIPSIS);
  const std::vector<std::uint32_t> endCut = Drawn(path, w, h, DT_END_ELLIPSIS);
  EXPECT_NE(pathCut, endCut);
  // What it draws is the text the cut gives at the font the context draws with.
  LOGFONTW lf{};
  lf.lfHeight = -13;
  HFONT font = CreateFontIndirectW(&lf);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE whole{};
  GetTextExtentPoint32W(dc, path.c_str(), static_cast<int>(path.size()), &whole);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(font);
  ASSERT_GT(whole.cx, w);  // the box is too narrow for the whole path
  QFont q;
  q.setPixelSize(13);
  const QString cut = PathElidedText(QFontMetrics(q), QString::fromStdWString(path), w);
  ASSERT_TRUE(cut.endsWith("/the summer trip")) << cut.toStdString();
  EXPECT_EQ(pathCut, Drawn(cut.toStdWString(), w, h, 0));
}

}  // namespace
