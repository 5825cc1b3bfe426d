// The tab control and the link control of template dialogs: tabs through messages, the
// display area TCM_ADJUSTRECT gives and takes back, TCM_SETCURSEL telling nothing where a
// person's pick is asked (TCN_SELCHANGING, which the parent may refuse) and told
// (TCN_SELCHANGE); a link's shown text and the address its click and Enter report.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTabBar>

#include <string>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/link_control.h"
#include "platform/window/tab_control.h"
#include "tests/support/qt_app.h"

namespace {

// Builds a modeless dialog from an in-memory template with a tab control and a link control, then
// drives both from two sides: by window messages and through the Qt widgets that display them.
// What the controls send to their parent as WM_NOTIFY reaches g_heard by way of Proc, and the
// tests compare that log with the state of the control and of the widget. SetUp resets g_heard
// before the dialog exists, so each test starts with an empty log and no refusal.
constexpr int kTabs = 400, kLink = 401;

struct Heard {
  std::vector<UINT> codes;
  std::wstring url;
  bool refuseChange = false;
};
// Global because Proc is a plain function that gets no pointer to the fixture.
Heard g_heard;

INT_PTR Proc(HWND dialog, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg != WM_NOTIFY) return FALSE;
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  g_heard.codes.push_back(hdr->code);
  // NMLINK begins with an NMHDR, so the same lParam can be read as the larger struct, but only
  // when the link sent it: TCN_SELCHANGING and TCN_SELCHANGE carry the header alone.
  if (hdr->idFrom == kLink) g_heard.url = reinterpret_cast<const NMLINK*>(lParam)->item.szUrl;
  // A refusal is the message's result.
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, hdr->code == TCN_SELCHANGING && g_heard.refuseChange ? TRUE : FALSE);
  // TRUE marks the message as handled, which is what makes the dialog hand DWLP_MSGRESULT back to
  // the sender; with FALSE a refusal would be lost.
  return TRUE;
}

class TabLink : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    g_heard = Heard{};
    plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 240, 160, L"tabs", 9, L"DejaVu Sans");
    t.AddNamed(WS_CHILD | WS_VISIBLE | WS_TABSTOP, 4, 4, 200, 120, kTabs, L"SysTabControl32", L"");
    t.AddNamed(WS_CHILD | WS_VISIBLE | WS_TABSTOP, 4, 130, 200, 10, kLink, L"SysLink",
               L"Home: <a href=\"https://example.org/p\">example.org</a>!");
    dialog = CreateDialogIndirectParamW(nullptr, t.Template(), nullptr, &Proc, 0);
    ASSERT_NE(dialog, nullptr);
    for (const wchar_t* name : {L"One", L"Two", L"Three"}) {
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = const_cast<wchar_t*>(name);
      // Index 99 lies past the end, so each tab is appended and the order stays One, Two, Three at
      // 0 to 2.
      SendDlgItemMessageW(dialog, kTabs, TCM_INSERTITEMW, 99, reinterpret_cast<LPARAM>(&item));
    }
  }
  void TearDown() override { DestroyWindow(dialog); }
  // Matches on two marks: an object name equal to the control id and a platHwnd property equal to
  // the control's handle, which rules out a widget with the same id in another window. The match
  // may only be a container, so a W among its descendants is preferred and the match itself is
  // cast when there is none. Null when nothing fits.
  template <class W>
  W* Find(int id) {
    const auto want = static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(GetDlgItem(dialog, id)));
    for (QWidget* top : QApplication::topLevelWidgets())
      for (QWidget* w : top->findChildren<QWidget*>(QString::number(id)))
        if (w->property("platHwnd").toULongLong() == want) return w->findChild<W*>() ? w->findChild<W*>() : qobject_cast<W*>(w);
    return nullptr;
  }
  LRESULT Tab(UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendDlgItemMessageW(dialog, kTabs, msg, w, l); }
  HWND dialog = nullptr;
};

TEST_F(TabLink, KeepsTabsAndGivesTheDisplayArea) {
  EXPECT_EQ(Tab(TCM_GETITEMCOUNT), 3);
  EXPECT_EQ(Tab(TCM_GETCURSEL), 0);
  wchar_t text[8] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = 4;  // one character short of "Three"'s room: cut, still terminated
  ASSERT_EQ(Tab(TCM_GETITEMW, 2, reinterpret_cast<LPARAM>(&item)), TRUE);
  EXPECT_EQ(std::wstring(text), L"Thr");
  EXPECT_EQ(Tab(TCM_GETITEMW, 3, reinterpret_cast<LPARAM>(&item)), FALSE);

  // The result is the tab selected before, hence 0 while 2 becomes current. Index 7 is out of
  // range: it gives -1, and the bar below still stands at 2.
  EXPECT_EQ(Tab(TCM_SETCURSEL, 2), 0);
  EXPECT_EQ(Tab(TCM_GETCURSEL), 2);
  EXPECT_EQ(Tab(TCM_SETCURSEL, 7), -1);
  EXPECT_TRUE(g_heard.codes.empty());
  auto* bar = Find<QTabBar>(kTabs);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->count(), 3);
  EXPECT_EQ(bar->currentIndex(), 2);
  EXPECT_EQ(bar->tabText(1), QStringLiteral("Two"));

  // FALSE turns an outer rectangle into the display area inside it and TRUE goes the other way.
  // The round trip must restore all four edges exactly, so the margins taken off and put back have
  // to be the same.
  RECT outer{10, 20, 310, 220};
  RECT area = outer;
  Tab(TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  EXPECT_GT(area.left, outer.left);
  EXPECT_LT(area.right, outer.right);
  EXPECT_LT(area.bottom, outer.bottom);
  EXPECT_GE(area.top - outer.top, bar->sizeHint().height());  // below the strip
  RECT back = area;
  Tab(TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&back));
  EXPECT_EQ(back.left, outer.left);
  EXPECT_EQ(back.top, outer.top);
  EXPECT_EQ(back.right, outer.right);
  EXPECT_EQ(back.bottom, outer.bottom);
  RECT first{};
  ASSERT_EQ(Tab(TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)), TRUE);
  EXPECT_LE(first.bottom, area.top);
}

TEST_F(TabLink, APersonsPickIsAskedThenToldAndMayBeRefused) {
  auto* bar = Find<QTabBar>(kTabs);
  ASSERT_NE(bar, nullptr);
  bar->setCurrentIndex(1);  // what a click on the second tab does
  EXPECT_EQ(g_heard.codes, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
  EXPECT_EQ(Tab(TCM_GETCURSEL), 1);

  g_heard.codes.clear();
  g_heard.refuseChange = true;
  bar->setCurrentIndex(2);
  // A refused pick stops after the question, with no TCN_SELCHANGE, and the control and the widget
  // must agree on tab 1 again.
  EXPECT_EQ(g_heard.codes, (std::vector<UINT>{TCN_SELCHANGING}));
  EXPECT_EQ(Tab(TCM_GETCURSEL), 1);
  EXPECT_EQ(bar->currentIndex(), 1);
}

TEST_F(TabLink, ALinkShowsItsTextAndReportsItsAddress) {
  auto* label = Find<QLabel>(kLink);
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->text().contains(QStringLiteral(">example.org</a>!")));
  EXPECT_TRUE(label->text().startsWith(QStringLiteral("Home: ")));
  // Emitting the label's signal stands for a click. Its argument is not the address, so the
  // address reported has to come from the href of the markup.
  emit label->linkActivated(QStringLiteral("link"));
  EXPECT_EQ(g_heard.codes, (std::vector<UINT>{NM_CLICK}));
  EXPECT_EQ(g_heard.url, L"https://example.org/p");

  g_heard = Heard{};
  // An anchor without an href reports its own text as the address. The reset above also empties
  // url, so the address of the click cannot satisfy the last check.
  SetDlgItemTextW(dialog, kLink, L"<a>https://example.net/</a>");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(label, &enter);
  EXPECT_EQ(g_heard.codes, (std::vector<UINT>{NM_RETURN}));
  EXPECT_EQ(g_heard.url, L"https://example.net/");
}

}  // namespace
