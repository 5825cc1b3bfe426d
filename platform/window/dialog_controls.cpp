// The standard controls of template dialogs: static texts and owner-drawn statics, push
// buttons, check boxes, radio buttons, group boxes and edits, each a child window whose
// widget is the matching Qt widget. Their procedures keep the state the messages ask for
// (texts, check states, selections, fonts), so a window without a widget answers alike.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QKeyEvent>
#include <QFrame>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QAbstractTextDocumentLayout>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/text/text.h"
#include "platform/window/dialog_core.h"
#include "platform/window/gdi_dc.h"
#include "platform/window/key_translate.h"
#include "platform/window/menu.h"
#include "platform/window/window_core.h"

namespace plat::detail {
namespace {

constexpr const char* kHwndProperty = "platHwnd";

struct ControlState {
  HANDLE font = nullptr;
  UINT check = BST_UNCHECKED;
  int selStart = 0;
  int selEnd = 0;
  int limit = 0;  // 0: none
};

// The key and character messages a multi-line edit's widget turns into: whether the last one
// went through the window's whole procedure chain to the edit's own procedure (and so is the
// widget's to carry out), and whether the widget is the one sending it.
thread_local bool t_reachedEdit = false;
thread_local int t_fromWidget = 0;

std::mutex g_stateMutex;
std::map<HWND, ControlState>& States() {
  static auto* states = new std::map<HWND, ControlState>();
  return *states;
}

ControlState StateOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_stateMutex);
  return States()[hwnd];
}

template <class Fn>
void UpdateState(HWND hwnd, Fn fn) {
  std::lock_guard<std::mutex> lock(g_stateMutex);
  fn(States()[hwnd]);
}

QString ToQ(const std::wstring& s) { return QString::fromStdU32String(std::u32string(s.begin(), s.end())); }

std::wstring FromQ(const QString& s) {
  const std::u32string u = s.toStdU32String();
  return std::wstring(u.begin(), u.end());
}

// An edit's text as the window keeps it: line breaks as CR LF.
std::wstring EditText(const QString& plain) {
  std::wstring out;
  const std::wstring in = FromQ(plain);
  out.reserve(in.size() + in.size() / 16);
  for (wchar_t c : in) {
    if (c == L'\n' || c == 0x2029) {
      out += L"\r\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The widget's form of a text: CR LF and a lone CR become a line break.
QString PlainOf(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r') {
      out.push_back(L'\n');
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return ToQ(out);
}

// Character indices of the window text (code points, a line break two) against the widget's
// positions (UTF-16 units, a line break one).
int CharToQt(const QString& plain, int index) {
  int chars = 0, i = 0;
  while (i < plain.size() && chars < index) {
    const bool pair = plain[i].isHighSurrogate() && i + 1 < plain.size() && plain[i + 1].isLowSurrogate();
    chars += plain[i] == QLatin1Char('\n') || plain[i] == QChar::ParagraphSeparator ? 2 : 1;
    i += pair ? 2 : 1;
  }
  return i;
}

int QtToChar(const QString& plain, int pos) {
  int chars = 0;
  for (int i = 0; i < plain.size() && i < pos; ++i) {
    if (plain[i].isLowSurrogate() && i > 0 && plain[i - 1].isHighSurrogate()) continue;
    chars += plain[i] == QLatin1Char('\n') || plain[i] == QChar::ParagraphSeparator ? 2 : 1;
  }
  return chars;
}

// "&x" shows x (the mnemonic mark), "&&" one '&'.
QString WithoutPrefix(const QString& s) {
  QString out;
  for (int i = 0; i < s.size(); ++i) {
    if (s[i] == QLatin1Char('&') && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

// Qt's mnemonic mark is the same '&'; a lone trailing '&' is shown as such.
QString ButtonText(const std::wstring& text) { return ToQ(text); }

HWND HwndOf(const QObject* widget) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(widget->property(kHwndProperty).toULongLong()));
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }
int IdOf(HWND hwnd) { return static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID)); }

void NotifyParent(HWND hwnd, WORD code) {
  HWND parent = GetParent(hwnd);
  if (parent) SendMessageW(parent, WM_COMMAND, MAKEWPARAM(IdOf(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

void StoreText(HWND hwnd, const std::wstring& text) {
  auto obj = Lookup(hwnd);
  if (!obj) return;
  std::lock_guard<std::mutex> lock(TableMutex());
  obj->text = text;
}

bool IsAutoRadio(HWND hwnd) {
  wchar_t cls[16];
  return GetClassNameW(hwnd, cls, 16) && std::wstring(cls) == L"BUTTON" &&
         (StyleOf(hwnd) & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

// The siblings of a radio button's group: from the last WS_GROUP control at or before it up
// to the next WS_GROUP control.
std::vector<HWND> RadioGroupOf(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  std::vector<HWND> all;
  for (HWND c = FindWindowExW(parent, nullptr, nullptr, nullptr); c; c = FindWindowExW(parent, c, nullptr, nullptr))
    all.push_back(c);
  const auto at = std::find(all.begin(), all.end(), hwnd);
  if (at == all.end()) return {hwnd};
  auto first = at;
  while (first != all.begin() && !(StyleOf(*first) & WS_GROUP)) --first;
  auto last = at + 1;
  while (last != all.end() && !(StyleOf(*last) & WS_GROUP)) ++last;
  return std::vector<HWND>(first, last);
}

void SetWidgetCheck(QWidget* w, UINT check) {
  if (auto* box = qobject_cast<QCheckBox*>(w)) {
    const QSignalBlocker block(box);
    box->setCheckState(check == BST_CHECKED ? Qt::Checked : check == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                                                       : Qt::Unchecked);
  } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
    const QSignalBlocker block(radio);
    radio->setChecked(check == BST_CHECKED);
  }
}

void SetCheck(HWND hwnd, UINT check) {
  UpdateState(hwnd, [check](ControlState& s) { s.check = check; });
  if (QWidget* w = WidgetOf(hwnd)) SetWidgetCheck(w, check);
}

// A click as the button itself takes it: auto check boxes and radio buttons change state,
// then the parent hears BN_CLICKED.
void Click(HWND hwnd) {
  const DWORD type = StyleOf(hwnd) & BS_TYPEMASK;
  const UINT check = StateOf(hwnd).check;
  if (type == BS_AUTOCHECKBOX) {
    SetCheck(hwnd, check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  } else if (type == BS_AUTO3STATE) {
    SetCheck(hwnd, (check + 1) % 3);
  } else if (type == BS_AUTORADIOBUTTON) {
    for (HWND other : RadioGroupOf(hwnd))
      if (other != hwnd && IsAutoRadio(other)) SetCheck(other, BST_UNCHECKED);
    SetCheck(hwnd, BST_CHECKED);
  } else if (type == BS_CHECKBOX || type == BS_3STATE || type == BS_RADIOBUTTON) {
    SetCheck(hwnd, check);  // the owner decides; the widget keeps the stored state
  }
  NotifyParent(hwnd, BN_CLICKED);
}


constexpr int kEditLimit = 32767;  // the EDIT's own limit when none is set

int LimitFor(HWND hwnd) {
  const int limit = StateOf(hwnd).limit;
  return limit > 0 ? limit : kEditLimit;
}

// At most room UTF-16 units of text, never half a surrogate pair.
QString CutTo(const QString& text, int room) {
  if (room <= 0) return QString();
  if (text.size() <= room) return text;
  int n = room;
  if (n > 0 && text[n - 1].isHighSurrogate()) --n;
  return text.left(n);
}

// The multi-line EDIT: margins as viewport margins, colours asked of the parent before each
// paint, and the text limit kept on every way in (typing, the input method, drops).
class MultiLineEdit : public QPlainTextEdit {
 public:
  MultiLineEdit(DWORD style, QWidget* parent) : QPlainTextEdit(parent) {
    if (!(style & WS_BORDER)) {
      setFrameShape(QFrame::NoFrame);
      document()->setDocumentMargin(0);
    }
    setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const DWORD align = style & 0x3;
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(align == ES_CENTER ? Qt::AlignHCenter : align == ES_RIGHT ? Qt::AlignRight : Qt::AlignLeft);
    document()->setDefaultTextOption(option);
  }
  void SetMargins(int left, int right) {
    left_ = left;
    right_ = right;
    setViewportMargins(left, 0, right, 0);
  }
  int LeftMargin() const { return left_; }
  int RightMargin() const { return right_; }
  // The room left for new text over the selection.
  int Room() const {
    HWND hwnd = HwndOf(this);
    const QTextCursor c = textCursor();
    const int length = document()->characterCount() - 1;
    return (hwnd ? LimitFor(hwnd) : kEditLimit) - (length - (c.selectionEnd() - c.selectionStart()));
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (HWND hwnd = HwndOf(this))
      ApplyControlColours(hwnd, this,
                          (StyleOf(hwnd) & ES_READONLY) || !IsWindowEnabled(hwnd) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    QPlainTextEdit::paintEvent(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    const QString text = e->text();
    if (!text.isEmpty() && text[0].isPrint() && !(e->modifiers() & Qt::ControlModifier) && Room() < text.size()) return;
    QPlainTextEdit::keyPressEvent(e);
  }
  // The widget takes the composition first; its preedit is kept for ImmGetCompositionStringW
  // and the window then hears of the change.
  void inputMethodEvent(QInputMethodEvent* e) override {
    const bool composing = !e->preeditString().isEmpty();
    setProperty("pellavoPreedit", e->preeditString());
    if (!e->commitString().isEmpty() && Room() < e->commitString().size()) {
      QInputMethodEvent cut(e->preeditString(), e->attributes());
      cut.setCommitString(CutTo(e->commitString(), Room()), e->replacementStart(), e->replacementLength());
      QPlainTextEdit::inputMethodEvent(&cut);
    } else {
      QPlainTextEdit::inputMethodEvent(e);
    }
    HWND hwnd = HwndOf(this);
    if (!hwnd || !IsWindow(hwnd)) return;
    ++t_fromWidget;
    SendOnOwnThread(hwnd, composing ? WM_IME_COMPOSITION : WM_IME_ENDCOMPOSITION, 0, 0);
    --t_fromWidget;
  }
  void insertFromMimeData(const QMimeData* source) override {
    HWND hwnd = HwndOf(this);
    if (!hwnd || !source || !source->hasText()) return;
    const std::wstring text = FromQ(source->text());
    SendOnOwnThread(hwnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
  }

 private:
  int left_ = 0;
  int right_ = 0;
};

// The modifier keys of a key event as the window's key state, so a procedure that asks
// GetKeyState while handling the key sees them.
void NoteModifiers(Qt::KeyboardModifiers mods) {
  auto q = CurrentQueue();
  auto set = [&](UINT vk, bool down) {
    BYTE& b = q->keyState[vk & 0xFF];
    b = static_cast<BYTE>(down ? (b | 0x80) : (b & ~0x80));
  };
  set(VK_SHIFT, mods & Qt::ShiftModifier);
  set(VK_CONTROL, mods & Qt::ControlModifier);
  set(VK_MENU, mods & Qt::AltModifier);
}

// A key of an edit through the window's procedure chain first: its key message, then each
// character it types. True when a procedure kept one of them (or the window went), so the
// widget must not see the key.
bool RouteEditKey(HWND hwnd, const QKeyEvent& e) {
  NoteModifiers(e.modifiers());
  const KeyMessage km = KeyMessageFor(e);
  if (km.message != WM_KEYDOWN && km.message != WM_SYSKEYDOWN) return false;
  auto send = [hwnd](UINT msg, WPARAM wParam, LPARAM lParam) {
    t_reachedEdit = false;
    ++t_fromWidget;
    SendOnOwnThread(hwnd, msg, wParam, lParam);
    --t_fromWidget;
    return t_reachedEdit && IsWindow(hwnd);
  };
  if (!send(km.message, km.wParam, km.lParam)) return true;
  if (km.message == WM_SYSKEYDOWN) return false;
  for (char32_t c : km.text)
    if (!send(WM_CHAR, static_cast<WPARAM>(c), km.lParam)) return true;
  return false;
}

// Focus, colours and geometry of every control widget.
class ControlEvents : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* e) override {
    HWND hwnd = HwndOf(watched);
    if (!hwnd) return false;
    auto* w = static_cast<QWidget*>(watched);
    switch (e->type()) {
      case QEvent::FocusIn: {
        auto obj = Lookup(hwnd);
        if (!obj || !obj->queue || obj->queue->focus == hwnd) break;
        HWND old = obj->queue->focus;
        obj->queue->focus = hwnd;
        if (old && IsWindow(old)) SendOnOwnThread(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
        SendOnOwnThread(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
        break;
      }
      case QEvent::Paint: {
        UINT msg = WM_CTLCOLORSTATIC;
        if (qobject_cast<QPushButton*>(w)) msg = WM_CTLCOLORBTN;
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
          msg = (StyleOf(hwnd) & ES_READONLY) || !IsWindowEnabled(hwnd) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
        // A dark combo box's field is an edit when it is editable.
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->isEditable() && HasDarkForm(w)) msg = WM_CTLCOLOREDIT;
        ApplyControlColours(hwnd, w, msg);
        break;
      }
      case QEvent::Resize:
      case QEvent::Move: NotifySizeAndMove(hwnd); break;
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(e);
        const bool wantsAll = (SendOnOwnThread(hwnd, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS) != 0;
        if (IsEditWidget(w) && t_fromWidget == 0) return EditKey(hwnd, w, key, wantsAll);
        if (!wantsAll) break;
        // A control that wants every key hears it as a key message and the characters it
        // types instead of its widget.
        const KeyMessage km = KeyMessageFor(*key);
        if (km.message) SendOnOwnThread(hwnd, km.message, km.wParam, km.lParam);
        if (km.message == WM_KEYDOWN)
          for (char32_t c : km.text)
            if (IsWindow(hwnd)) SendOnOwnThread(hwnd, WM_CHAR, static_cast<WPARAM>(c), km.lParam);
        return true;
      }
      case QEvent::FocusOut: {
        // Focus leaving a multi-line edit for a widget outside the window layer, or for none,
        // is its focus loss as well; a popup or a deactivated window keeps it.
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        if (!qobject_cast<QPlainTextEdit*>(w) || reason == Qt::PopupFocusReason ||
            reason == Qt::ActiveWindowFocusReason)
          break;
        auto obj = Lookup(hwnd);
        QWidget* next = QApplication::focusWidget();
        if (!obj || !obj->queue || obj->queue->focus != hwnd || (next && HwndOf(next))) break;
        obj->queue->focus = nullptr;
        SendOnOwnThread(hwnd, WM_KILLFOCUS, 0, 0);
        break;
      }
      case QEvent::ShortcutOverride: {
        if (!(SendOnOwnThread(hwnd, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS)) break;
        e->accept();  // Escape and Enter stay with the control, not the dialog's shortcuts
        return true;
      }
      case QEvent::ContextMenu: {
        auto* line = qobject_cast<QLineEdit*>(w);
        if (!line) break;
        QMenu* menu = line->createStandardContextMenu();
        for (QAction* action : menu->actions()) {
          if (action->objectName() != QLatin1String("edit-paste")) continue;
          QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
          QObject::connect(action, &QAction::triggered, line, [hwnd] {
            if (IsWindow(hwnd)) SendOnOwnThread(hwnd, WM_PASTE, 0, 0);
          });
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent*>(e)->globalPos());
        return true;
      }
      default: break;
    }
    return false;
  }

 private:
  static bool IsEditWidget(const QWidget* w) { return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w); }

  // An edit's keys reach its procedure chain before the widget, as the key message and then
  // the characters it types; the widget carries out what reaches the edit's own procedure.
  // Every paste reaches the procedure as WM_PASTE, so a subclass can take the clipboard's
  // text itself. An edit that wants every key keeps what it does not use (Tab included): its
  // widget takes it here and nothing passes it on to the parent, whose keys are not the
  // edit's. True when the event is done with.
  static bool EditKey(HWND hwnd, QWidget* w, QKeyEvent* key, bool wantsAll) {
    if (key->type() == QEvent::KeyRelease) {
      NoteModifiers(key->modifiers());
      if (key->matches(QKeySequence::Paste)) return true;
      if (!wantsAll) return false;
      const KeyMessage km = KeyMessageFor(*key);
      if (km.message) SendOnOwnThread(hwnd, km.message, km.wParam, km.lParam);
      return true;
    }
    if (RouteEditKey(hwnd, *key)) return true;
    if (key->matches(QKeySequence::Paste)) {
      SendOnOwnThread(hwnd, WM_PASTE, 0, 0);
      return true;
    }
    // System keys go on to the window's menu whether or not the edit wants every key.
    if (!wantsAll || (key->modifiers() & Qt::AltModifier) || key->key() == Qt::Key_F10) return false;
    const bool tab = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                     !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!tab) static_cast<QObject*>(w)->event(key);
    return true;
  }
};

ControlEvents* Events() {
  static ControlEvents* events = new ControlEvents(QApplication::instance());
  return events;
}

// An owner-drawn control's paint: WM_DRAWITEM to the parent, with a context over the widget's
// painter and the whole client rectangle to fill.
void DrawThroughParent(QWidget* widget, UINT type, UINT state) {
  HWND hwnd = HwndOf(widget);
  if (!hwnd) return;
  QPainter painter(widget);
  HDC__ dc;
  dc.painter = &painter;
  dc.scale = PixelRatio(widget);
  dc.hwnd = hwnd;
  RECT rc{};
  GetClientRect(hwnd, &rc);
  DRAWITEMSTRUCT dis{type, static_cast<UINT>(IdOf(hwnd)), 0, ODA_DRAWENTIRE, state, hwnd, &dc, rc, 0};
  if (HWND parent = GetParent(hwnd)) SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

class OwnerDrawStatic : public QWidget {
 public:
  explicit OwnerDrawStatic(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

 protected:
  void paintEvent(QPaintEvent*) override { DrawThroughParent(this, ODT_STATIC, 0); }
  // With SS_NOTIFY a left click tells the parent (STN_CLICKED).
  void mouseReleaseEvent(QMouseEvent* event) override {
    HWND hwnd = HwndOf(this);
    if (!hwnd || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) ||
        !(StyleOf(hwnd) & SS_NOTIFY))
      return QWidget::mouseReleaseEvent(event);
    NotifyParent(hwnd, 0);
  }
};

class OwnerDrawButton : public QPushButton {
 public:
  explicit OwnerDrawButton(QWidget* parent) : QPushButton(parent) { setMouseTracking(true); }

 protected:
  // The pointer over the button reaches its procedure as WM_MOUSEMOVE, and its leaving as
  // WM_MOUSELEAVE when the procedure asked for it (TrackMouseEvent), so a subclass can show
  // a hover state.
  void mouseMoveEvent(QMouseEvent* event) override {
    if (HWND hwnd = HwndOf(this)) {
      const double r = PixelRatio(this);
      const QPoint p = event->position().toPoint();
      PostInput(hwnd, WM_MOUSEMOVE, (event->buttons() & Qt::LeftButton) ? MK_LBUTTON : 0,
                MAKELPARAM(static_cast<int>(p.x() * r), static_cast<int>(p.y() * r)));
    }
    QPushButton::mouseMoveEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    HWND hwnd = HwndOf(this);
    if (auto obj = hwnd ? Lookup(hwnd) : nullptr; obj && obj->trackLeave.exchange(false))
      PostInput(hwnd, WM_MOUSELEAVE, 0, 0);
    QPushButton::leaveEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    UINT state = 0;
    if (isDown()) state |= 0x0001;  // ODS_SELECTED
    if (hasFocus()) state |= 0x0010;  // ODS_FOCUS
    if (!isEnabled()) state |= 0x0004;  // ODS_DISABLED
    DrawThroughParent(this, ODT_BUTTON, state);
  }
};

// A static with SS_PATHELLIPSIS: one line, a text wider than the label cut in its middle.
class PathLabel : public QLabel {
 public:
  explicit PathLabel(QWidget* parent) : QLabel(parent) {}
  void SetFull(const QString& text) {
    full_ = text;
    Elide();
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    Elide();
  }
  void changeEvent(QEvent* e) override {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange) Elide();
  }

 private:
  void Elide() {
    const int room = std::max(0, contentsRect().width());
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideMiddle, room);
    if (shown != text()) setText(shown);
  }
  QString full_;
};

void ShowTextOn(QWidget* w, HWND hwnd, const std::wstring& text) {
  if (auto* path = dynamic_cast<PathLabel*>(w)) {
    path->SetFull(ToQ(text));
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(StyleOf(hwnd) & SS_NOPREFIX ? ToQ(text) : WithoutPrefix(ToQ(text)));
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    group->setTitle(ButtonText(text));
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    button->setText(ButtonText(text));
  } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
    const QSignalBlocker block(line);
    line->setText(ToQ(text));
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
    const QSignalBlocker block(plain);
    plain->setPlainText(PlainOf(text));
  }
}

// What every control procedure shares: texts reach the widget, fonts are kept, the state
// record goes with the window.
bool CommonMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<const wchar_t*>(lParam);
      StoreText(hwnd, text ? text : L"");
      if (QWidget* w = WidgetOf(hwnd)) ShowTextOn(w, hwnd, text ? text : L"");
      result = TRUE;
      return true;
    }
    case WM_SETFONT:
      UpdateState(hwnd, [wParam](ControlState& s) { s.font = reinterpret_cast<HANDLE>(wParam); });
      if (QWidget* w = WidgetOf(hwnd)) ApplyFontToWidget(w, reinterpret_cast<HANDLE>(wParam));
      result = 0;
      return true;
    case WM_GETFONT:
      result = reinterpret_cast<LRESULT>(StateOf(hwnd).font);
      return true;
    case WM_ENABLE:
      if (QWidget* w = WidgetOf(hwnd)) w->update();
      result = 0;
      return true;
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> lock(g_stateMutex);
      States().erase(hwnd);
      break;
    }
    default: break;
  }
  (void)lParam;
  return false;
}

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  if (CommonMessage(hwnd, msg, wParam, lParam, r)) return r;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  if (CommonMessage(hwnd, msg, wParam, lParam, r)) return r;
  switch (msg) {
    case BM_GETCHECK: return static_cast<LRESULT>(StateOf(hwnd).check);
    case BM_SETCHECK: SetCheck(hwnd, static_cast<UINT>(wParam)); return 0;
    case BM_CLICK:
      if (IsWindowEnabled(hwnd)) Click(hwnd);
      return 0;
    case BM_SETSTYLE: {
      const DWORD style = (StyleOf(hwnd) & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
      SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style));
      if (auto* b = qobject_cast<QPushButton*>(WidgetOf(hwnd))) b->setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
      return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

void SelectOn(HWND hwnd, int start, int end) {
  const int n = GetWindowTextLengthW(hwnd);
  // -1 as the start removes the selection; -1 as the end selects to the end of the text.
  if (start < 0) start = end = -1;
  if (end < 0 || end > n) end = n;
  if (start > n) start = n;
  if (start >= 0 && end < start) std::swap(start, end);
  const int s = start < 0 ? end : start;
  UpdateState(hwnd, [s, end](ControlState& st) {
    st.selStart = s;
    st.selEnd = end;
  });
  if (auto* line = qobject_cast<QLineEdit*>(WidgetOf(hwnd))) line->setSelection(s, end - s);
  if (auto* plain = qobject_cast<QPlainTextEdit*>(WidgetOf(hwnd))) {
    const QString text = plain->toPlainText();
    QTextCursor c = plain->textCursor();
    c.setPosition(CharToQt(text, s));
    c.setPosition(CharToQt(text, end), QTextCursor::KeepAnchor);
    plain->setTextCursor(c);
  }
}

// A character sent to the edit is typed at its caret, as the widget would.
void TypeCharacter(MultiLineEdit* edit, WPARAM ch) {
  QTextCursor c = edit->textCursor();
  if (ch == 8) {
    c.deletePreviousChar();
  } else if (ch >= 0x20 && ch != 0x7F && edit->Room() >= (ch > 0xFFFF ? 2 : 1)) {
    c.insertText(QString::fromUcs4(reinterpret_cast<const char32_t*>(&ch), 1));
  }
  edit->setTextCursor(c);
}

// A key sent to the edit moves or edits at its caret; Ctrl+Z and Ctrl+Y go through the
// widget's undo stack.
void TypeKey(MultiLineEdit* edit, WPARAM vk) {
  const bool ctrl = GetKeyState(VK_CONTROL) & 0x8000;
  QTextCursor c = edit->textCursor();
  switch (vk) {
    case VK_DELETE: c.deleteChar(); break;
    case VK_LEFT: c.movePosition(QTextCursor::Left); break;
    case VK_RIGHT: c.movePosition(QTextCursor::Right); break;
    case VK_HOME: c.movePosition(QTextCursor::StartOfLine); break;
    case VK_END: c.movePosition(QTextCursor::EndOfLine); break;
    case 'A': if (ctrl) c.select(QTextCursor::Document); break;
    case 'Z': if (ctrl) edit->undo(); return;
    case 'Y': if (ctrl) edit->redo(); return;
    default: break;
  }
  edit->setTextCursor(c);
}

// WM_KEYDOWN and WM_CHAR: the widget's own keys have been typed already; a read-only edit
// leaves the program's keys to the common handling (false).
bool TypeIntoMultiLine(HWND hwnd, MultiLineEdit* edit, UINT msg, WPARAM wParam, LRESULT& result) {
  if (t_fromWidget > 0) {
    t_reachedEdit = true;
    result = 0;
    return true;
  }
  if (StyleOf(hwnd) & ES_READONLY) return false;
  if (msg == WM_CHAR) TypeCharacter(edit, wParam);
  else TypeKey(edit, wParam);
  result = 0;
  return true;
}

LONG ToPixels(double ratio, double v) { return static_cast<LONG>(std::lround(v * ratio)); }

// The margins the EC_ flags name, in pixels; the others stay.
void SetMultiLineMargins(MultiLineEdit* edit, WPARAM which, LPARAM lParam) {
  const double r = PixelRatio(edit);
  const int left = (which & EC_LEFTMARGIN) ? static_cast<short>(LOWORD(static_cast<DWORD>(lParam))) : edit->LeftMargin();
  const int right = (which & EC_RIGHTMARGIN) ? static_cast<short>(HIWORD(static_cast<DWORD>(lParam))) : edit->RightMargin();
  edit->SetMargins(static_cast<int>(std::lround(std::max(0, left) / r)), static_cast<int>(std::lround(std::max(0, right) / r)));
}

// Lines as laid out at the widget's width; asking for a block's rectangle lays it out.
LRESULT LaidOutLineCount(MultiLineEdit* edit) {
  QTextDocument* doc = edit->document();
  int lines = 0;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    doc->documentLayout()->blockBoundingRect(b);
    lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
  }
  return std::max(1, lines);
}

// The client position of the character's top left; -1 past the text.
LRESULT PosFromChar(MultiLineEdit* edit, WPARAM wParam) {
  const QString text = edit->toPlainText();
  const int index = static_cast<int>(wParam);
  if (index < 0 || CharToQt(text, index) >= text.size()) return -1;
  QTextCursor c(edit->document());
  c.setPosition(CharToQt(text, index));
  const QRect caret = edit->cursorRect(c);
  const QPoint origin = edit->viewport()->geometry().topLeft();
  const double r = PixelRatio(edit);
  return MAKELPARAM(static_cast<WORD>(ToPixels(r, caret.left() + origin.x())),
                    static_cast<WORD>(ToPixels(r, caret.top() + origin.y())));
}

// The viewport inside the document's margin, in client pixels.
RECT FormattingRect(MultiLineEdit* edit) {
  const double r = PixelRatio(edit);
  const QRect v = edit->viewport()->geometry();
  const double m = edit->document()->documentMargin();
  return RECT{ToPixels(r, v.left() + m), ToPixels(r, v.top() + m), ToPixels(r, v.right() + 1 - m),
              ToPixels(r, v.bottom() + 1 - m)};
}

// On the widget's own undo stack, cut to the room the limit leaves. A read-only edit takes the
// program's text all the same; only typing is refused.
void ReplaceSelection(MultiLineEdit* edit, LPARAM lParam) {
  const auto* text = reinterpret_cast<const wchar_t*>(lParam);
  QTextCursor c = edit->textCursor();
  c.insertText(CutTo(PlainOf(text ? text : L""), edit->Room()));
  edit->setTextCursor(c);
}

// The selection in characters of the window's text, into the caller's two places when given.
LRESULT MultiLineSelection(MultiLineEdit* edit, WPARAM start, LPARAM end) {
  const QString text = edit->toPlainText();
  const QTextCursor c = edit->textCursor();
  const DWORD a = static_cast<DWORD>(QtToChar(text, c.selectionStart()));
  const DWORD b = static_cast<DWORD>(QtToChar(text, c.selectionEnd()));
  if (start) *reinterpret_cast<DWORD*>(start) = a;
  if (end) *reinterpret_cast<DWORD*>(end) = b;
  return MAKELPARAM(a, b);
}

// Drawn as the annotation renderer draws text, so typed text lines up with the result.
void SetMultiLineFont(HWND hwnd, MultiLineEdit* edit, WPARAM wParam, LPARAM lParam) {
  LRESULT ignored = 0;
  CommonMessage(hwnd, WM_SETFONT, wParam, lParam, ignored);
  QFont f = edit->font();
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::PreferAntialias);
  edit->setFont(f);
}

// A multi-line edit's messages that only its widget can answer; false for anything else.
bool MultiLineMessage(HWND hwnd, MultiLineEdit* edit, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_CHAR: return TypeIntoMultiLine(hwnd, edit, msg, wParam, result);
    case EM_SETMARGINS: SetMultiLineMargins(edit, wParam, lParam); result = 0; return true;
    case EM_GETMARGINS: {
      const double r = PixelRatio(edit);
      result = MAKELPARAM(ToPixels(r, edit->LeftMargin()), ToPixels(r, edit->RightMargin()));
      return true;
    }
    case EM_GETLINECOUNT: result = LaidOutLineCount(edit); return true;
    case EM_POSFROMCHAR: result = PosFromChar(edit, wParam); return true;
    case EM_GETRECT:
      if (auto* out = reinterpret_cast<RECT*>(lParam)) {
        *out = FormattingRect(edit);
        result = 0;
      }
      return true;
    case EM_REPLACESEL: ReplaceSelection(edit, lParam); result = 0; return true;
    case EM_GETSEL: result = MultiLineSelection(edit, wParam, lParam); return true;
    case WM_SETFONT: SetMultiLineFont(hwnd, edit, wParam, lParam); result = 0; return true;
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION:
      result = 0;  // the widget took the composition before the window heard of it
      return true;
    default: return false;
  }
}

// Only a limit the program set cuts its own text; the EDIT's default bounds what is typed. The
// caret goes to the start, and the parent hears of the change.
LRESULT SetEditText(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  const auto* text = reinterpret_cast<const wchar_t*>(lParam);
  std::wstring t = text ? text : L"";
  const bool multi = (StyleOf(hwnd) & ES_MULTILINE) != 0;
  const int limit = StateOf(hwnd).limit;
  if (limit > 0 && static_cast<int>(t.size()) > limit) t.resize(static_cast<size_t>(limit));
  CommonMessage(hwnd, WM_SETTEXT, wParam, reinterpret_cast<LPARAM>(t.c_str()), r);
  UpdateState(hwnd, [](ControlState& s) { s.selStart = s.selEnd = 0; });
  if (multi) NotifyParent(hwnd, EN_UPDATE);
  NotifyParent(hwnd, EN_CHANGE);
  return TRUE;
}

// A line edit's selection is its widget's; without one, the selection the window keeps.
LRESULT EditSelection(HWND hwnd, WPARAM start, LPARAM end) {
  const ControlState s = StateOf(hwnd);
  if (auto* line = qobject_cast<QLineEdit*>(WidgetOf(hwnd))) {
    const int a = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
    const int b = line->hasSelectedText() ? a + static_cast<int>(line->selectedText().size()) : a;
    if (start) *reinterpret_cast<DWORD*>(start) = static_cast<DWORD>(a);
    if (end) *reinterpret_cast<DWORD*>(end) = static_cast<DWORD>(b);
    return MAKELPARAM(a, b);
  }
  if (start) *reinterpret_cast<DWORD*>(start) = static_cast<DWORD>(s.selStart);
  if (end) *reinterpret_cast<DWORD*>(end) = static_cast<DWORD>(s.selEnd);
  return MAKELPARAM(s.selStart, s.selEnd);
}

// The clipboard's text over the selection; a single-line edit takes its first line.
LRESULT PasteInto(HWND hwnd) {
  if (StyleOf(hwnd) & ES_READONLY) return 0;
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return 0;
  const std::u32string u = clipboard->text().toStdU32String();
  std::wstring text(u.begin(), u.end());
  if (!(StyleOf(hwnd) & ES_MULTILINE)) text = text.substr(0, text.find_first_of(L"\r\n"));
  if (text.empty()) return 0;
  return SendMessageW(hwnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

// The selection the window keeps replaced through WM_SETTEXT; the caret after the new text.
LRESULT ReplaceEditSelection(HWND hwnd, LPARAM lParam) {
  const auto* text = reinterpret_cast<const wchar_t*>(lParam);
  const ControlState s = StateOf(hwnd);
  std::wstring t = TextOf(hwnd);
  const size_t a = std::min(t.size(), static_cast<size_t>(std::max(0, s.selStart)));
  const size_t b = std::min(t.size(), static_cast<size_t>(std::max(s.selStart, s.selEnd)));
  t.replace(a, b - a, text ? text : L"");
  SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
  const int caret = static_cast<int>(a + (text ? std::wcslen(text) : 0));
  SelectOn(hwnd, caret, caret);
  return 0;
}

LRESULT LimitText(HWND hwnd, WPARAM wParam) {
  const int limit = static_cast<int>(wParam);
  UpdateState(hwnd, [limit](ControlState& s) { s.limit = limit; });
  if (auto* line = qobject_cast<QLineEdit*>(WidgetOf(hwnd))) line->setMaxLength(limit > 0 ? limit : 32767);
  return 0;
}

// A line edit's placeholder shows while the box is empty, focused or not.
LRESULT SetCueBanner(HWND hwnd, LPARAM lParam) {
  const auto* text = reinterpret_cast<const wchar_t*>(lParam);
  auto* line = qobject_cast<QLineEdit*>(WidgetOf(hwnd));
  if (!line) return FALSE;
  line->setPlaceholderText(QString::fromStdWString(text ? text : L""));
  return TRUE;
}

LRESULT CueBanner(HWND hwnd, WPARAM wParam, LPARAM room) {
  auto* out = reinterpret_cast<wchar_t*>(wParam);
  auto* line = qobject_cast<QLineEdit*>(WidgetOf(hwnd));
  if (!out || room <= 0 || !line) return FALSE;
  const std::wstring cue = line->placeholderText().toStdWString();
  const size_t n = std::min(cue.size(), static_cast<size_t>(room - 1));
  std::copy_n(cue.begin(), n, out);
  out[n] = L'\0';
  return TRUE;
}

LRESULT SetReadOnly(HWND hwnd, WPARAM on) {
  const DWORD style = on ? (StyleOf(hwnd) | ES_READONLY) : (StyleOf(hwnd) & ~ES_READONLY);
  SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style));
  if (auto* line = qobject_cast<QLineEdit*>(WidgetOf(hwnd))) line->setReadOnly(on != 0);
  if (auto* plain = qobject_cast<QPlainTextEdit*>(WidgetOf(hwnd))) plain->setReadOnly(on != 0);
  return TRUE;
}

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (auto* edit = dynamic_cast<MultiLineEdit*>(WidgetOf(hwnd))) {
    LRESULT r = 0;
    if (MultiLineMessage(hwnd, edit, msg, wParam, lParam, r)) return r;
  }
  switch (msg) {
    case WM_KEYDOWN:
    case WM_CHAR:
      // A key the widget sent through the procedure chain is the widget's to type.
      if (t_fromWidget > 0) t_reachedEdit = true;
      return 0;
    case WM_SYSKEYDOWN:
      // A line edit's widget passes a system key it has no use for on to the parent's menu.
      if (t_fromWidget == 0 || (StyleOf(hwnd) & ES_MULTILINE)) break;
      t_reachedEdit = true;
      return 0;
    case WM_SETTEXT: return SetEditText(hwnd, wParam, lParam);
    case EM_GETSEL: return EditSelection(hwnd, wParam, lParam);
    case EM_SETSEL: SelectOn(hwnd, static_cast<int>(static_cast<LONG_PTR>(wParam)), static_cast<int>(lParam)); return 0;
    case WM_PASTE: return PasteInto(hwnd);
    case EM_REPLACESEL: return ReplaceEditSelection(hwnd, lParam);
    case EM_LIMITTEXT: return LimitText(hwnd, wParam);
    case EM_SETCUEBANNER: return SetCueBanner(hwnd, lParam);
    case EM_GETLIMITTEXT: {
      const int limit = StateOf(hwnd).limit;
      return limit > 0 ? limit : 30000;
    }
    case EM_GETCUEBANNER: return CueBanner(hwnd, wParam, lParam);
    case EM_SETREADONLY: return SetReadOnly(hwnd, wParam);
    case WM_SETFOCUS: NotifyParent(hwnd, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyParent(hwnd, EN_KILLFOCUS); return 0;
    default: break;
  }
  LRESULT r = 0;
  if (CommonMessage(hwnd, msg, wParam, lParam, r)) return r;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Text typed into an edit widget becomes the window's text and an EN_CHANGE.
void Typed(HWND hwnd, const QString& text) {
  if (!IsWindow(hwnd)) return;
  StoreText(hwnd, FromQ(text));
  NotifyParent(hwnd, EN_CHANGE);
}

// A multi-line edit's change: the window's text with CR LF line breaks, EN_UPDATE before the
// change is drawn, then EN_CHANGE.
void TypedLines(HWND hwnd, const QString& text) {
  if (!IsWindow(hwnd)) return;
  StoreText(hwnd, EditText(text));
  NotifyParent(hwnd, EN_UPDATE);
  if (IsWindow(hwnd)) NotifyParent(hwnd, EN_CHANGE);
}

QWidget* MakeStatic(HWND hwnd, DWORD style, QWidget* parent) {
  const DWORD type = style & SS_TYPEMASK;
  if (type == SS_OWNERDRAW) return new OwnerDrawStatic(parent);
  if (type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT || type == SS_ETCHEDFRAME) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(type == SS_ETCHEDHORZ ? QFrame::HLine : type == SS_ETCHEDVERT ? QFrame::VLine : QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
  }
  QLabel* label = (style & SS_PATHELLIPSIS) ? new PathLabel(parent) : new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
  Qt::Alignment align = Qt::AlignTop;
  if (style & SS_CENTERIMAGE) align = Qt::AlignVCenter;
  align |= type == SS_CENTER ? Qt::AlignHCenter : type == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
  label->setAlignment(align);
  if (style & (SS_ENDELLIPSIS | SS_PATHELLIPSIS)) label->setWordWrap(false);
  (void)hwnd;
  return label;
}

QWidget* MakeButton(HWND hwnd, DWORD style, QWidget* parent) {
  const DWORD type = style & BS_TYPEMASK;
  QAbstractButton* button = nullptr;
  switch (type) {
    case BS_GROUPBOX: return new QGroupBox(parent);
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
      auto* box = new QCheckBox(parent);
      box->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
      button = box;
      break;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
      auto* radio = new QRadioButton(parent);
      radio->setAutoExclusive(false);  // groups follow WS_GROUP, as the procedure does
      button = radio;
      break;
    }
    case BS_OWNERDRAW: button = new OwnerDrawButton(parent); break;
    default: {
      auto* push = new QPushButton(parent);
      push->setAutoDefault(true);
      push->setDefault(type == BS_DEFPUSHBUTTON);
      button = push;
      break;
    }
  }
  // The button's own toggling is undone: the procedure owns the state and sets it back.
  QObject::connect(button, &QAbstractButton::clicked, button, [hwnd] {
    if (IsWindow(hwnd)) Click(hwnd);
  });
  return button;
}

QWidget* MakeEdit(HWND hwnd, DWORD style, QWidget* parent) {
  if (style & ES_MULTILINE) {
    auto* plain = new MultiLineEdit(style, parent);
    plain->setReadOnly(style & ES_READONLY);
    plain->setLineWrapMode((style & WS_HSCROLL) || (style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap
                                                                             : QPlainTextEdit::WidgetWidth);
    QObject::connect(plain, &QPlainTextEdit::textChanged, plain, [hwnd, plain] { TypedLines(hwnd, plain->toPlainText()); });
    return plain;
  }
  auto* line = new QLineEdit(parent);
  line->setFrame((style & WS_BORDER) != 0);
  line->setReadOnly(style & ES_READONLY);
  if (style & ES_PASSWORD) line->setEchoMode(QLineEdit::Password);
  if (style & ES_NUMBER)
    line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), line));
  const DWORD align = style & 0x3;
  line->setAlignment(align == ES_CENTER ? Qt::AlignHCenter : align == ES_RIGHT ? Qt::AlignRight : Qt::AlignLeft);
  QObject::connect(line, &QLineEdit::textEdited, line, [hwnd](const QString& t) { Typed(hwnd, t); });
  QObject::connect(line, &QLineEdit::selectionChanged, line, [hwnd, line] {
    const int a = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
    const int b = line->hasSelectedText() ? a + static_cast<int>(line->selectedText().size()) : a;
    UpdateState(hwnd, [a, b](ControlState& s) {
      s.selStart = a;
      s.selEnd = b;
    });
  });
  return line;
}

}  // namespace

std::wstring TextOf(HWND hwnd) {
  const int n = GetWindowTextLengthW(hwnd);
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(0, got)));
  return s;
}

LRESULT StaticControlProc(HWND h, UINT m, WPARAM w, LPARAM l) { return StaticProc(h, m, w, l); }
LRESULT ButtonControlProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ButtonProc(h, m, w, l); }
LRESULT EditControlProc(HWND h, UINT m, WPARAM w, LPARAM l) { return EditProc(h, m, w, l); }

QWidget* CreateControlWidget(HWND hwnd, const std::wstring& className, DWORD style, QWidget* parent) {
  QWidget* w = nullptr;
  if (ClassNameEquals(className, L"STATIC")) {
    w = MakeStatic(hwnd, style, parent);
  } else if (ClassNameEquals(className, L"BUTTON")) {
    w = MakeButton(hwnd, style, parent);
  } else if (ClassNameEquals(className, L"EDIT")) {
    w = MakeEdit(hwnd, style, parent);
  } else if (ClassNameEquals(className, L"SysListView32")) {
    w = CreateListViewWidget(hwnd, parent);
  } else if (ClassNameEquals(className, L"SysDateTimePick32")) {
    w = CreateDatePickerWidget(hwnd, parent);
  } else if (ClassNameEquals(className, L"SysTreeView32")) {
    w = CreateTreeViewWidget(hwnd, parent);
  } else if (ClassNameEquals(className, L"tooltips_class32") || ClassNameEquals(className, L"ToolbarWindow32")) {
    return nullptr;
  } else if (ClassNameEquals(className, L"SysTabControl32")) {
    w = CreateTabControlWidget(hwnd, parent);
  } else if (ClassNameEquals(className, L"msctls_updown32")) {
    w = CreateUpDownWidget(hwnd, parent);
  } else if (ClassNameEquals(className, L"SysLink")) {
    w = CreateLinkWidget(hwnd, parent);
  } else if (ClassNameEquals(className, L"msctls_progress32")) {
    w = CreateProgressBarWidget(hwnd, parent);
  } else {
    w = CreateListControlWidget(hwnd, className, parent);
  }
  if (!w) return nullptr;
  if (!ClassNameEquals(className, L"SysLink")) ShowTextOn(w, hwnd, TextOf(hwnd));  // its markup is its own
  SyncListControlWidget(hwnd);
  SyncListViewWidget(hwnd);
  SyncDatePickerWidget(hwnd);
  SyncTreeViewWidget(hwnd);
  SyncTabControlWidget(hwnd);
  SyncProgressBarWidget(hwnd);
  // The control id names the widget too, so what a person sees can be found by it.
  w->setObjectName(QString::number(IdOf(hwnd)));
  w->setProperty(kHwndProperty, static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(hwnd)));
  w->installEventFilter(Events());
  if (style & WS_TABSTOP) {
    w->setFocusPolicy(Qt::StrongFocus);
  } else if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QPlainTextEdit*>(w)) {
    w->setFocusPolicy(Qt::ClickFocus);
  }
  return w;
}

HWND HwndProperty(const QWidget* widget) { return widget ? HwndOf(widget) : nullptr; }
void ClearHwndProperty(QWidget* widget) { widget->setProperty(kHwndProperty, static_cast<qulonglong>(0)); }
void SetHwndProperty(QWidget* widget, HWND hwnd) {
  widget->setProperty(kHwndProperty, static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(hwnd)));
}

QFont WidgetFontOf(QFont base, const LOGFONTW& lf, double pixelRatio) {
  const std::wstring face(lf.lfFaceName, wcsnlen(lf.lfFaceName, LF_FACESIZE));
  if (!face.empty()) base.setFamilies({ToQ(face)});
  const int px = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight * 3 / 4;
  if (px > 0) base.setPixelSize(std::max(1, static_cast<int>(std::lround(px / pixelRatio))));
  if (lf.lfWeight > 0) base.setWeight(static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight, 100, 900)));
  base.setItalic(lf.lfItalic != 0);
  base.setUnderline(lf.lfUnderline != 0);
  base.setStrikeOut(lf.lfStrikeOut != 0);
  return base;
}

void ApplyFontToWidget(QWidget* widget, HANDLE font) {
  auto* object = reinterpret_cast<HGDIOBJ__*>(font);
  if (!widget || !object || !IsGdiObject(object) || object->kind != kFontKind) return;
  widget->setFont(WidgetFontOf(widget->font(), static_cast<const HFONT__*>(object)->logFont, PixelRatio(widget)));
}

bool ParentColours(HWND control, UINT ctlColorMessage, COLORREF& text, COLORREF& back) {
  text = kNoColour;
  HWND parent = GetParent(control);
  if (!parent) return false;
  HDC__ dc;
  dc.hwnd = control;
  const COLORREF defaultText = dc.textColor;
  const LRESULT r = SendMessageW(parent, ctlColorMessage, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(control));
  if (dc.textColor != defaultText) text = dc.textColor;
  return r && plat::BrushColor(reinterpret_cast<HBRUSH>(r), back);
}

void ApplyControlColours(HWND control, QWidget* widget, UINT ctlColorMessage) {
  if (!widget) return;
  COLORREF text = kNoColour, back = 0;
  const bool brush = ParentColours(control, ctlColorMessage, text, back);
  QPalette pal = widget->palette();
  const QPalette before = pal;
  // A dark combo box draws its rounded field itself, over whatever lies behind its corners; a
  // dark check or radio button fills its background in its button colour.
  const bool darkCombo = HasDarkForm(widget) && qobject_cast<QComboBox*>(widget);
  const bool darkButton = HasDarkForm(widget) && qobject_cast<QAbstractButton*>(widget);
  if (brush && ctlColorMessage != WM_CTLCOLORBTN) {
    const QColor c(GetRValue(back), GetGValue(back), GetBValue(back));
    pal.setColor(QPalette::Window, c);
    if (ctlColorMessage == WM_CTLCOLOREDIT || darkCombo) pal.setColor(QPalette::Base, c);
    if (darkCombo || darkButton) pal.setColor(QPalette::Button, c);
    if (!darkCombo) widget->setAutoFillBackground(true);
  }
  if (text != kNoColour) {
    const QColor t(GetRValue(text), GetGValue(text), GetBValue(text));
    pal.setColor(QPalette::WindowText, t);
    pal.setColor(QPalette::Text, t);
    pal.setColor(QPalette::ButtonText, t);
  }
  if (pal != before) widget->setPalette(pal);
}

}  // namespace plat::detail
