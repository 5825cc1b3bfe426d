// The input-method context of a window as its widget's input-method attribute: detaching turns
// the attribute off and drops any composition, so keys arrive as plain characters.
#include <QGuiApplication>
#include <QInputMethod>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/window/dialog_owner.h"
#include "platform/window/window.h"

BOOL ImmAssociateContextEx(HWND hwnd, HIMC context, DWORD flags) {
  QWidget* w = plat::detail::WidgetOf(hwnd);
  if (!w) return FALSE;
  // The widget's own setting is kept while detached, and is what attaching gives back.
  const char* kKept = "pellavoImeKept";
  const bool attach = context != nullptr || (flags & IACE_DEFAULT) != 0;
  const QVariant kept = w->property(kKept);
  if (attach) {
    if (!kept.isValid()) return TRUE;
    w->setAttribute(Qt::WA_InputMethodEnabled, kept.toBool());
    w->setProperty(kKept, QVariant());
  } else {
    if (QGuiApplication::inputMethod()) QGuiApplication::inputMethod()->reset();
    if (!kept.isValid()) w->setProperty(kKept, w->testAttribute(Qt::WA_InputMethodEnabled));
    w->setAttribute(Qt::WA_InputMethodEnabled, false);
  }
  if (QGuiApplication::inputMethod()) QGuiApplication::inputMethod()->update(Qt::ImEnabled);
  return TRUE;
}

HIMC ImmGetContext(HWND hwnd) {
  QWidget* w = plat::detail::WidgetOf(hwnd);
  return w && !w->property("pellavoImeKept").isValid() ? static_cast<HIMC>(w) : nullptr;
}

BOOL ImmReleaseContext(HWND, HIMC) { return TRUE; }

LONG ImmGetCompositionStringW(HIMC context, DWORD index, void* buffer, DWORD bytes) {
  if (!context || index != GCS_COMPSTR) return 0;
  // The widget of the context keeps its composition as the edit control left it.
  const auto* w = static_cast<const QWidget*>(context);
  const std::u32string u = w->property("pellavoPreedit").toString().toStdU32String();
  const DWORD need = static_cast<DWORD>(u.size() * sizeof(wchar_t));
  if (!buffer) return static_cast<LONG>(need);
  const DWORD n = std::min(need, bytes) / sizeof(wchar_t) * sizeof(wchar_t);
  std::memcpy(buffer, u.data(), n);
  return static_cast<LONG>(n);
}
