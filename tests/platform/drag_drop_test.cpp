// Qt's drag events reach a registered drop target: the drag's files (names that are not
// UTF-8 keep their bytes, other URLs are left out), Shift and the allowed effects, and the
// effect the target answers is what the source is told.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/window/dialog_owner.h"
#include "platform/window/drag_drop.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/qt_app.h"

namespace {

// Drag and drop events are built by hand and sent to the Qt widget behind a window, and a
// recording target registered on that window notes what arrives. The target counts the calls,
// keeps the effects it was offered and the keys and names of the latest drop, and replies to moves
// and drops with an answer the test can change between events. Each test therefore registers the
// target, sends an enter and then a drop, and reads the target afterwards, in one case also the
// drop event.
struct Target : IDropTarget {
  std::vector<std::wstring> files;
  DWORD keys = 0, allowed = 0, answer = DROPEFFECT_COPY;
  int enters = 0, drops = 0, leaves = 0;
  HRESULT DragEnter(IDataObject* data, DWORD k, POINTL, DWORD* effect) override {
    ++enters;
    // On entry the effect holds what the source allows, so it is saved before a drag without files
    // overwrites it with none.
    allowed = *effect;
    if (!data->HasFiles()) *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect = answer;
    return S_OK;
  }
  HRESULT DragLeave() override {
    ++leaves;
    return S_OK;
  }
  HRESULT Drop(IDataObject* data, DWORD k, POINTL, DWORD* effect) override {
    ++drops;
    keys = k;
    allowed = *effect;
    HDROP drop = data->GetFiles();
    files.clear();
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    for (UINT i = 0, n = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0); i < n; ++i) {
      // The length query leaves out the terminator, so one character is added for it and popped
      // after the copy. "/tmp/a b.jpg" has 12 characters, is read into 13 and ends as 12.
      std::wstring b(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
      DragQueryFileW(drop, i, b.data(), static_cast<UINT>(b.size()));
      b.pop_back();
      files.push_back(b);
    }
    if (drop) DragFinish(drop);
    *effect = answer;
    return S_OK;
  }
};

TEST(DragDrop, AQtDropReachesTheTargetAndItsAnswerGoesBack) {
  testenv::EnsureQtApp();
  HWND hwnd = CreateWindowExW(0, wintest::RecordingClass(), L"drop", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200,
                              nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(hwnd);
  Target target;
  ASSERT_EQ(RegisterDragDrop(hwnd, &target), S_OK);
  QWidget* w = plat::detail::WidgetOf(hwnd);
  ASSERT_TRUE(w);
  QMimeData mime;
  // Three entries go in and two files must come out: one with an escaped space, one whose bytes FF
  // FE are not UTF-8, and a web address that names no local file.
  mime.setData("text/uri-list", "file:///tmp/a%20b.jpg\r\nfile:///tmp/%FF%FE.png\r\nhttps://example.org/x.jpg\r\n");
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(w, &enter);
  EXPECT_EQ(target.enters, 1);
  EXPECT_EQ(target.allowed, DROPEFFECT_COPY | DROPEFFECT_MOVE);
  target.answer = DROPEFFECT_MOVE;
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(w, &drop);
  EXPECT_EQ(target.drops, 1);
  EXPECT_TRUE(target.keys & MK_SHIFT);
  ASSERT_EQ(target.files.size(), 2u);
  EXPECT_EQ(target.files[0], L"/tmp/a b.jpg");
  // The name is turned back to system bytes, as FF FE has no ordinary wide text to compare with.
  EXPECT_EQ(plat::PathToOs(target.files[1]), std::string("/tmp/\xFF\xFE.png"));
  EXPECT_EQ(drop.dropAction(), Qt::MoveAction);
  EXPECT_TRUE(drop.isAccepted());
  // A move the target performs itself is answered with nothing taken.
  target.answer = DROPEFFECT_NONE;
  QDragEnterEvent enter2(QPoint(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(w, &enter2);
  QDropEvent drop2(QPointF(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(w, &drop2);
  EXPECT_EQ(target.drops, 2);
  EXPECT_FALSE(drop2.isAccepted());
  DestroyWindow(hwnd);
  EXPECT_NE(RevokeDragDrop(hwnd), S_OK);  // the window's end let it go
}

TEST(DragDrop, ALargeDropStaysBounded) {
  testenv::EnsureQtApp();
  QByteArray uris;
  for (int i = 0; i < 100000; ++i) uris += "file:///d/" + QByteArray::number(i) + ".jpg\r\n";
  // "%G1" is no valid escape. The bounds below accept this entry either kept or dropped, 100001 or
  // 100000 files, but no good entry may be lost.
  uris += "file:///d/%G1bad\r\n";
  QMimeData mime;
  mime.setData("text/uri-list", uris);
  HWND hwnd = CreateWindowExW(0, wintest::RecordingClass(), L"drop", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200,
                              nullptr, nullptr, nullptr, nullptr);
  Target target;
  ASSERT_EQ(RegisterDragDrop(hwnd, &target), S_OK);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(plat::detail::WidgetOf(hwnd), &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(plat::detail::WidgetOf(hwnd), &drop);
  EXPECT_EQ(target.drops, 1);
  EXPECT_GE(target.files.size(), 100000u);
  EXPECT_LE(target.files.size(), 100001u);
  DestroyWindow(hwnd);
}

}  // namespace
