/*
 * Shows a modal QMessageBox for Win32-style flags and maps the button pressed back to its ID. A
 * scripted answer from the environment is tried first and needs no UI; its box is kept in g_last
 * under g_lastMutex. Otherwise the box must run on the Qt GUI thread, so the worker variant hands
 * the question over and blocks until it is answered. A result of 0 means that nobody was asked.
 */
#include "platform/sys/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/sys/hooks.h"
#include "platform/text/text.h"
#include "platform/window/dialog_owner.h"

namespace {

std::mutex g_lastMutex;
plat::TestMessageBox g_last;

// wchar_t holds a whole code point here, so each unit becomes one UTF-32 character.
QString ToQ(LPCWSTR s) {
  if (!s) return QString();
  std::wstring w(s);
  return QString::fromStdU32String(std::u32string(w.begin(), w.end()));
}

// Reads the environment at each call, so a test can change the answer between boxes. 0 means no
// scripted answer, which works because the IDs start at 1.
int HookAnswer() {
  const char* hooks = plat::HookText(plat::Hook::TestHooks);
  const char* answer = plat::HookText(plat::Hook::TestMsgboxAnswer);
  if (!hooks || std::strcmp(hooks, "1") != 0 || !answer || !*answer) return 0;
  static const struct {
    const char* name;
    int id;
  } kNames[] = {{"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
                {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO}};
  for (const auto& n : kNames) {
    if (strcasecmp(answer, n.name) == 0) return n.id;
  }
  // Text that is no known name is read as a number: "6" gives IDYES, while "9" or "maybe" gives 0,
  // no scripted answer.
  const int v = std::atoi(answer);
  return v >= IDOK && v <= IDNO ? v : 0;
}

}  // namespace

namespace plat {
TestMessageBox LastTestMessageBox() {
  std::lock_guard<std::mutex> lock(g_lastMutex);
  return g_last;
}
}  // namespace plat

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  if (const int answer = HookAnswer()) {
    std::lock_guard<std::mutex> lock(g_lastMutex);
    g_last = plat::TestMessageBox{text ? text : L"", caption ? caption : L"", type, answer};
    std::fprintf(stderr, "[msgbox] caption=\"%s\" text=\"%s\" type=0x%X answer=%d\n",
                 plat::WideToUtf8(g_last.caption).c_str(), plat::WideToUtf8(g_last.text).c_str(), type, answer);
    return answer;
  }
  if (!plat::detail::QtGuiThread()) return 0;  // no UI to ask on this thread
  QWidget* parent = owner ? plat::detail::WidgetOf(owner) : nullptr;
  QMessageBox box(parent ? parent->window() : nullptr);
  box.setWindowTitle(caption ? ToQ(caption) : QStringLiteral("Error"));
  box.setText(ToQ(text));
  // The flags are packed by nibble: 0x124 is Yes/No (4) with a question icon (0x20) and the second
  // button, No, as default (0x100).
  switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  struct Choice {
    QMessageBox::StandardButton button;
    int id;
  };
  std::vector<Choice> choices;
  switch (type & 0x0F) {
    case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
      choices = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL: choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: choices = {{QMessageBox::Ok, IDOK}}; break;
  }
  QMessageBox::StandardButtons buttons;
  for (auto& c : choices) buttons |= c.button;
  box.setStandardButtons(buttons);
  const size_t def = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
  if (def < choices.size()) box.setDefaultButton(choices[def].button);
  if (type & (MB_TOPMOST | MB_SYSTEMMODAL)) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // exec() runs a nested Qt loop; the layer keeps dispatching our posted messages inside it.
  const int r = box.exec();
  for (auto& c : choices) {
    if (r == c.button) return c.id;
  }
  // Closed without a button: Cancel where there is one, else the only/first answer.
  for (auto& c : choices) {
    if (c.id == IDCANCEL) return IDCANCEL;
  }
  // Reached when exec() gave no listed button and there is no Cancel: a lone OK counts as pressed,
  // while Yes/No gives IDCANCEL, so callers must expect an ID that no button had.
  return choices.size() == 1 ? choices[0].id : IDCANCEL;
}

namespace plat {

int MessageBoxFromWorker(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  // A blocking queued call from the GUI thread to itself would deadlock, so that thread asks
  // directly.
  if (HookAnswer() || plat::detail::QtGuiThread()) return MessageBoxW(owner, text, caption, type);
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return 0;
  int answer = 0;
  // The lambda may write to this stack frame because the worker waits here until it has run.
  QMetaObject::invokeMethod(
      app, [&] { answer = MessageBoxW(owner, text, caption, type); }, Qt::BlockingQueuedConnection);
  return answer;
}

}  // namespace plat

namespace {
std::atomic<int> g_beeps{0};
}  // namespace

// Counts before the thread test, so calls from worker threads show up in the count though they
// make no sound.
BOOL MessageBeep(UINT) {
  g_beeps.fetch_add(1);
  if (plat::detail::QtGuiThread()) QApplication::beep();
  return TRUE;
}

namespace plat {
int MessageBeeps() { return g_beeps.load(); }
}  // namespace plat
