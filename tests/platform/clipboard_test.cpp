// The clipboard layer: what each Windows format becomes on the desktop's clipboard, and back.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clipboard/clipboard.h"
#include "platform/text/text.h"
#include "tests/support/qt_app.h"

namespace {

// Checks the Win32-style clipboard calls against Qt's QClipboard in both directions within one
// process. One direction opens the clipboard, empties it, hands over memory blocks and closes it,
// then reads the resulting QMimeData. The other sets a QMimeData as another program would, then
// reads it back through GetClipboardData and the plat helpers. The clipboard is state shared by
// every test here, so each sets its own contents before checking them, and an open must be paired
// with a close or the next OpenClipboard fails.
class Clipboard : public ::testing::Test {
 protected:
  // QClipboard is reached through QGuiApplication, so the application must exist before a test
  // body runs.
  void SetUp() override { testenv::EnsureQtApp(); }
  // Copies the bytes into a movable global block and gives it to the clipboard, which owns the
  // block once SetClipboardData succeeds; freeing it here would be wrong. The clipboard must
  // already be open. A failed assertion returns from this helper only, and the calling test goes
  // on.
  static void Put(UINT format, const void* data, size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(h), data, size);
    ASSERT_NE(SetClipboardData(format, h), nullptr);
  }
  static std::string Get(UINT format) {
    HANDLE h = GetClipboardData(format);
    return h ? std::string(static_cast<const char*>(GlobalLock(h)), GlobalSize(h)) : std::string("<none>");
  }
};

TEST_F(Clipboard, FileListsAndTheirEffectBecomeTheDesktopsFormats) {
  static const char16_t kNames[] = u"/tmp/a b.jpg\0/tmp/c.png\0";  // the literal adds the last NUL
  // The explicit length keeps the embedded NULs: 12 + 1 + 10 + 1 characters and the closing NUL
  // make 25 units, or 50 bytes after the header.
  const std::u16string names(kNames, sizeof kNames / 2);
  std::string block(20, '\0');
  DROPFILES d{};
  // The names start right after the 20-byte DROPFILES header, and fWide marks them as 16-bit
  // units.
  d.pFiles = 20;
  d.fWide = TRUE;
  std::memcpy(block.data(), &d, 20);
  block.append(reinterpret_cast<const char*>(names.data()), (names.size()) * 2);
  const UINT effect = RegisterClipboardFormatW(L"Preferred DropEffect");
  // Registering the same name again must give the same id, since writer and reader each look the
  // format up by name.
  EXPECT_EQ(RegisterClipboardFormatW(L"Preferred DropEffect"), effect);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(OpenClipboard(nullptr));  // one opener at a time
  EmptyClipboard();
  Put(CF_HDROP, block.data(), block.size());
  const DWORD cut = DROPEFFECT_MOVE;
  Put(effect, &cut, 4);
  ASSERT_TRUE(CloseClipboard());

  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->urls().size(), 2);
  EXPECT_EQ(m->urls()[0].toLocalFile(), QStringLiteral("/tmp/a b.jpg"));
  // The move effect becomes the first line "cut", and the space in the name is percent-encoded as
  // the URI form needs.
  EXPECT_TRUE(m->data("x-special/gnome-copied-files").startsWith("cut\nfile:///tmp/a%20b.jpg"));
  EXPECT_EQ(m->data("application/x-kde-cutselection"), QByteArray("1"));

  // Another program's copy: URIs with the GNOME effect, a non-file URI among them.
  auto* other = new QMimeData;
  other->setUrls({QUrl("https://example.org/x.jpg"), QUrl::fromLocalFile("/tmp/d.jpg")});
  other->setData("x-special/gnome-copied-files", "copy\nfile:///tmp/d.jpg");
  // The clipboard takes ownership of the QMimeData, so the test does not delete it, and the
  // earlier pointer m must not be used from here on.
  QGuiApplication::clipboard()->setMimeData(other);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE drop = GetClipboardData(CF_HDROP);
  ASSERT_NE(drop, nullptr);
  // Index 0xFFFFFFFF asks for the number of names. Two URLs were offered, but the web address has
  // no local path, so the count is 1.
  EXPECT_EQ(plat::DropListFile(drop, 0xFFFFFFFFu, nullptr, 0), 1u);
  wchar_t name[64];
  // The result is the length without the NUL: "/tmp/d.jpg" has 10 characters.
  EXPECT_EQ(plat::DropListFile(drop, 0, name, 64), 10u);
  EXPECT_EQ(std::wstring(name), L"/tmp/d.jpg");
  DWORD value = 0;
  std::memcpy(&value, Get(effect).data(), 4);
  EXPECT_EQ(value, DROPEFFECT_COPY);
  CloseClipboard();

  // Only web addresses: no file list at all.
  auto* web = new QMimeData;
  web->setUrls({QUrl("https://example.org/x.jpg")});
  QGuiApplication::clipboard()->setMimeData(web);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
}

TEST_F(Clipboard, AFileListIsReadFromEitherDesktopListWithItsEffect) {
  // One desktop offer and what must be read from it. An empty `files` also means that CF_HDROP
  // must not be reported as available.
  struct Case {
    const char* name;
    const char* uriList;  // null: not offered
    const char* gnome;
    const char* kdeCut;
    std::vector<std::wstring> files;
    DWORD effect;
  };
  // Names and effect are settled separately. In the row with both lists the name comes from the
  // uri-list (u.jpg) while the effect still comes from the GNOME "cut", and a KDE marker alone
  // gives a move effect with no files. GNOME lists appear with and without a final newline, which
  // must not add an empty name.
  const Case cases[] = {
      {"uri-list", "file:///tmp/a.jpg\r\n", nullptr, nullptr, {L"/tmp/a.jpg"}, DROPEFFECT_COPY},
      {"gnome copy", nullptr, "copy\nfile:///tmp/a%20b.jpg\nfile:///tmp/c.png", nullptr,
       {L"/tmp/a b.jpg", L"/tmp/c.png"}, DROPEFFECT_COPY},
      {"gnome cut", nullptr, "cut\nfile:///tmp/a.jpg\n", nullptr, {L"/tmp/a.jpg"}, DROPEFFECT_MOVE},
      {"gnome, web address left out", nullptr, "copy\nhttps://example.org/x.jpg\nfile:///tmp/d.jpg", nullptr,
       {L"/tmp/d.jpg"}, DROPEFFECT_COPY},
      {"uri-list with the KDE cut", "file:///tmp/a.jpg\r\n", nullptr, "1", {L"/tmp/a.jpg"}, DROPEFFECT_MOVE},
      {"uri-list with the KDE copy", "file:///tmp/a.jpg\r\n", nullptr, "0", {L"/tmp/a.jpg"}, DROPEFFECT_COPY},
      {"uri-list before the gnome list", "file:///tmp/u.jpg\r\n", "cut\nfile:///tmp/g.jpg", nullptr,
       {L"/tmp/u.jpg"}, DROPEFFECT_MOVE},
      {"KDE marker alone", nullptr, nullptr, "1", {}, DROPEFFECT_MOVE},
  };
  const UINT effectFormat = RegisterClipboardFormatW(L"Preferred DropEffect");
  for (const Case& c : cases) {
    auto* m = new QMimeData;
    // A null entry is skipped, not set to empty data, so that the format is truly absent from the
    // offer.
    if (c.uriList) m->setData("text/uri-list", c.uriList);
    if (c.gnome) m->setData("x-special/gnome-copied-files", c.gnome);
    if (c.kdeCut) m->setData("application/x-kde-cutselection", c.kdeCut);
    QGuiApplication::clipboard()->setMimeData(m);
    EXPECT_EQ(IsClipboardFormatAvailable(CF_HDROP) != FALSE, !c.files.empty()) << c.name;
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE drop = GetClipboardData(CF_HDROP);
    EXPECT_EQ(drop ? plat::DropListFiles(drop) : std::vector<std::wstring>(), c.files) << c.name;
    DWORD effect = DROPEFFECT_COPY;  // what the readers take when no effect is offered
    const std::string value = Get(effectFormat);
    if (value.size() == 4) std::memcpy(&effect, value.data(), 4);
    EXPECT_EQ(effect, c.effect) << c.name;
    CloseClipboard();
  }
}

// A CF_HDROP block of `names` (wide), each NUL-terminated, with the list's closing NUL.
HGLOBAL DropBlock(const std::vector<std::u16string>& names) {
  std::string block(sizeof(DROPFILES), '\0');
  DROPFILES d{};
  d.pFiles = sizeof(DROPFILES);
  d.fWide = TRUE;
  std::memcpy(block.data(), &d, sizeof d);
  // Each name is copied with its own NUL, hence the + 1: "/tmp/a.jpg" takes 11 units, or 22 bytes.
  for (const std::u16string& n : names) block.append(reinterpret_cast<const char*>(n.c_str()), (n.size() + 1) * 2);
  block.append(2, '\0');
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, block.size());
  std::memcpy(GlobalLock(h), block.data(), block.size());
  GlobalUnlock(h);
  // The caller owns the block and must either give it to the clipboard or free it.
  return h;
}

TEST_F(Clipboard, ALongFileListKeepsEveryNameInOrderWholeAndByIndex) {
  std::vector<std::u16string> names;
  std::vector<std::wstring> wide;
  for (int i = 0; i < 3000; ++i) {
    // Every seventh name carries a space and accented letters, so the order check also covers
    // names that need encoding in a URI. Index 2999 is not a multiple of 7 and stays plain.
    wide.push_back(L"/tmp/list/f" + std::to_wstring(i) + (i % 7 == 0 ? L" \u00e9t\u00e9.jpg" : L".jpg"));
    names.push_back(plat::WideToUtf16(wide.back()));
  }
  HGLOBAL h = DropBlock(names);
  EXPECT_EQ(plat::DropListFiles(h), wide);
  EXPECT_EQ(plat::DropListFile(h, 0xFFFFFFFFu, nullptr, 0), 3000u);
  for (const UINT index : {0u, 1u, 1499u, 2999u}) {
    wchar_t name[64] = {};
    // A null buffer asks for the length alone, which lets a caller size its buffer first.
    EXPECT_EQ(plat::DropListFile(h, index, nullptr, 0), wide[index].size()) << index;
    EXPECT_EQ(plat::DropListFile(h, index, name, 64), wide[index].size()) << index;
    EXPECT_EQ(std::wstring(name), wide[index]) << index;
  }
  EXPECT_EQ(plat::DropListFile(h, 3000, nullptr, 0), 0u);  // past the last name
  wchar_t cut[5] = {};
  EXPECT_EQ(plat::DropListFile(h, 2999, cut, 5), 4u);  // cut to the buffer, NUL-terminated
  EXPECT_EQ(std::wstring(cut), L"/tmp");

  // Through the clipboard: every name reaches the desktop's list and comes back in order.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // From here the clipboard owns h, so only the damaged block below is freed by the test.
  ASSERT_NE(SetClipboardData(CF_HDROP, h), nullptr);
  ASSERT_TRUE(CloseClipboard());
  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->urls().size(), 3000);
  EXPECT_EQ(m->urls()[2999].toLocalFile(), QStringLiteral("/tmp/list/f2999.jpg"));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE back = GetClipboardData(CF_HDROP);
  EXPECT_EQ(back ? plat::DropListFiles(back) : std::vector<std::wstring>(), wide);
  CloseClipboard();

  // A block whose names start past its end, or that is not wide, gives no names.
  HGLOBAL damaged = DropBlock({u"/tmp/a.jpg"});
  auto* d = static_cast<DROPFILES*>(GlobalLock(damaged));
  // The block is 44 bytes long (20 + 22 + 2), so an offset of 4096 lies well outside it and must
  // be checked before any name is read.
  d->pFiles = 4096;
  GlobalUnlock(damaged);
  EXPECT_TRUE(plat::DropListFiles(damaged).empty());
  EXPECT_EQ(plat::DropListFile(damaged, 0xFFFFFFFFu, nullptr, 0), 0u);
  d = static_cast<DROPFILES*>(GlobalLock(damaged));
  // The offset is made valid again so that the cleared fWide is the only reason left for an empty
  // result.
  d->pFiles = sizeof(DROPFILES);
  d->fWide = FALSE;
  GlobalUnlock(damaged);
  EXPECT_TRUE(plat::DropListFiles(damaged).empty());
  GlobalFree(damaged);
}

TEST_F(Clipboard, TextPixelsAndPngBytes) {
  const UINT png = RegisterClipboardFormatW(L"PNG");
  const std::u16string text = u"\uD55C\uAE00 path";
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  Put(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * 2);
  // The ten bytes are no decodable picture; they must pass through unchanged in both directions.
  Put(png, "\x89PNG-bytes", 10);
  // 2 x 1, bottom-up, the fourth byte kept.
  std::string dib(40 + 8, '\0');
  // Two 32-bit pixels make a row of 8 bytes, which needs no padding, so header and pixels fill the
  // 48 bytes exactly.
  BITMAPINFOHEADER h{40, 2, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::memcpy(dib.data(), &h, 40);
  const unsigned char px[8] = {1, 2, 3, 0, 5, 6, 7, 200};
  std::memcpy(dib.data() + 40, px, 8);
  Put(CF_DIB, dib.data(), dib.size());
  CloseClipboard();

  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  EXPECT_EQ(m->text(), QString::fromStdU16String(text));
  EXPECT_EQ(m->data("image/png"), QByteArray("\x89PNG-bytes", 10));
  ASSERT_TRUE(m->hasImage());
  const QImage img = qvariant_cast<QImage>(m->imageData()).convertToFormat(QImage::Format_ARGB32);
  // The bytes are stored blue, green, red, alpha: 5, 6, 7, 200 reads as 0xC8070605, with the
  // colours not scaled by the alpha.
  EXPECT_EQ(img.pixel(1, 0), 0xC8070605u);

  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(Get(CF_UNICODETEXT), std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2));
  EXPECT_EQ(Get(png), std::string("\x89PNG-bytes", 10));
  // The first pixel has colour but a zero fourth byte, so this also fails if transparent pixels
  // lose their colour on the way.
  EXPECT_EQ(Get(CF_DIB), dib);
  int w = 0, hh = 0;
  ASSERT_TRUE(plat::ClipboardBitmapSize(w, hh));
  EXPECT_EQ(w, 2);
  EXPECT_EQ(hh, 1);
  unsigned char top[8];
  EXPECT_EQ(plat::ReadClipboardBitmap(2, 1, top), 1);
  EXPECT_EQ(std::memcmp(top, px, 8), 0);
  CloseClipboard();
}

}  // namespace

namespace {

// ClipboardTargetReads serves as a counter of real lookups: it must stand still for repeated
// questions and the answers must still change with the contents.
TEST(ClipboardTargets, AnswersAreKeptUntilTheContentsChange) {
  testenv::EnsureQtApp();
  auto* files = new QMimeData;
  files->setUrls({QUrl::fromLocalFile("/tmp/a.jpg")});
  QGuiApplication::clipboard()->setMimeData(files);
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
  // Taken after the first question, so that its lookup is not counted below.
  const unsigned long reads = plat::ClipboardTargetReads();
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
  EXPECT_EQ(plat::ClipboardTargetReads(), reads);
  // Another format of the same contents is looked up once.
  const BOOL asText = IsClipboardFormatAvailable(CF_UNICODETEXT);
  EXPECT_EQ(IsClipboardFormatAvailable(CF_UNICODETEXT), asText);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  // Four questions about two new formats cost two lookups, so a "not available" answer is kept
  // just like a positive one.
  EXPECT_EQ(plat::ClipboardTargetReads(), reads + 2);

  // Another program's contents: the answers follow them.
  auto* text = new QMimeData;
  text->setText(QStringLiteral("plain"));
  QGuiApplication::clipboard()->setMimeData(text);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));

  // This program's own write, and the answers while it is being written.
  static const char16_t kWords[] = u"x";
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // The text set just before must be gone as soon as the clipboard is emptied, even though nothing
  // has been written or closed yet.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof kWords);
  std::memcpy(GlobalLock(h), kWords, sizeof kWords);
  ASSERT_NE(SetClipboardData(CF_UNICODETEXT, h), nullptr);
  // A format written during the open session counts at once, before the close.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  auto* cleared = new QMimeData;
  QGuiApplication::clipboard()->setMimeData(cleared);
  // An offer with no formats must also replace the kept positive answer.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}

}  // namespace
