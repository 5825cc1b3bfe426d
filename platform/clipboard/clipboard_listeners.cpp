// Windows told of every change of the desktop's clipboard: WM_CLIPBOARDUPDATE is posted to
// each listener when the toolkit reports new contents.
#include <QClipboard>
#include <QGuiApplication>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/clipboard/clipboard.h"
#include "platform/window/window.h"

namespace {

// Guards the list, as windows may be added and removed on any thread.
std::mutex g_mutex;
std::vector<HWND>& Listeners() {
  static std::vector<HWND> list;
  return list;
}

// Posts from a copy, so the lock is not held during window calls. Windows gone by then are
// skipped.
void Notify() {
  std::vector<HWND> list;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    list = Listeners();
  }
  for (HWND h : list)
    if (IsWindow(h)) PostMessageW(h, WM_CLIPBOARDUPDATE, 0, 0);
}

}  // namespace

BOOL AddClipboardFormatListener(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return FALSE;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // Spent only by a call on the application's thread: a window added earlier from another thread
  // is listed but hears nothing until such a call connects the signal.
  static std::once_flag connected;
  if (app && QThread::currentThread() == app->thread())
    std::call_once(connected, [app] { QObject::connect(app->clipboard(), &QClipboard::dataChanged, app, &Notify); });
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& list = Listeners();
  // A window is listed once, so it gets one message per change and a single removal is enough.
  if (std::find(list.begin(), list.end(), hwnd) == list.end()) list.push_back(hwnd);
  return TRUE;
}

BOOL RemoveClipboardFormatListener(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& list = Listeners();
  const auto it = std::find(list.begin(), list.end(), hwnd);
  if (it == list.end()) return FALSE;
  list.erase(it);
  return TRUE;
}
