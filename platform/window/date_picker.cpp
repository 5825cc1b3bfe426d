// The date and time picker: the value and the format live in the window; the widget shows
// them and hands the person's changes back to the window.
#include "platform/window/date_picker.h"

#include <QDate>
#include <QDateTimeEdit>
#include <QEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QTime>
#include <QTimer>

#include <map>
#include <mutex>
#include <string>

#include "platform/window/dialog_core.h"
#include "platform/window/dialog_owner.h"
#include "platform/window/list_controls.h"
#include "platform/window/window_core.h"

namespace plat::detail {
namespace {

// The value means something only while valid is true; a new picker has none until a program sets
// it or the person edits the widget.
struct PickerState {
  SYSTEMTIME value{};
  bool valid = false;
  std::wstring format;  // empty: the style's default
};

// Guards the map and every PickerState in it.
std::mutex g_pickerMutex;
// Allocated once and never freed, so windows that go away during process exit still find the map.
std::map<HWND, PickerState>& Pickers() {
  static auto* pickers = new std::map<HWND, PickerState>();
  return *pickers;
}

// Runs fn under the lock and creates an empty state on first use. The mutex is not recursive, so
// fn must not call Sync or WithPicker again; results leave by value.
template <class Fn>
auto WithPicker(HWND hwnd, Fn fn) {
  std::lock_guard<std::mutex> lock(g_pickerMutex);
  return fn(Pickers()[hwnd]);
}

// DTS_TIMEFORMAT passes too, since 0x0009 contains the 0x0001 bit.
bool IsTimePicker(HWND hwnd) {
  return (static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & DTS_UPDOWN) != 0;
}

QString ToQ(const std::wstring& s) { return QString::fromStdU32String(std::u32string(s.begin(), s.end())); }

// A format of the platform's letters as Qt's: "tt" (AM/PM) becomes "AP", the rest is alike.
QString QtFormat(const std::wstring& format) {
  QString f = ToQ(format);
  // The pair goes first: "hh:mm tt" becomes "hh:mm AP", while replacing single letters first would
  // give "AA". A lone t must change as well, because Qt reads it as the time zone.
  f.replace(QStringLiteral("tt"), QStringLiteral("AP"));
  f.replace(QLatin1Char('t'), QStringLiteral("A"));
  return f;
}

// wDayOfWeek is left unchecked because DTM_SETSYSTEMTIME works it out anew. An all-zero SYSTEMTIME
// fails here, as month 0 is no date.
bool ValidTime(const SYSTEMTIME& t) {
  return QDate::isValid(t.wYear, t.wMonth, t.wDay) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 &&
         t.wMilliseconds < 1000 && t.wYear >= 1601;
}

// Pushes the stored state into the widget. Without a widget it does nothing, and the state waits
// in the map for a later call.
void Sync(HWND hwnd) {
  auto* edit = qobject_cast<QDateTimeEdit*>(WidgetOf(hwnd));
  if (!edit) return;
  // A copy, so the lock is released before any Qt call.
  const PickerState s = WithPicker(hwnd, [](PickerState& st) { return st; });
  // Otherwise dateTimeChanged would reach the handler in CreateDatePickerWidget and store these
  // changes as the person's own.
  const QSignalBlocker block(edit);
  if (!s.format.empty()) {
    edit->setDisplayFormat(QtFormat(s.format));
  } else if (IsTimePicker(hwnd)) {
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  } else {
    edit->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
  }
  // With no value set, the widget still shows some date or time, but DTM_GETSYSTEMTIME answers
  // GDT_NONE.
  if (s.valid) {
    const SYSTEMTIME& t = s.value;
    edit->setDateTime(QDateTime(QDate(t.wYear, t.wMonth, t.wDay), QTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds)));
  }
}

LRESULT PickerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case DTM_GETSYSTEMTIME: {
      auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
      if (!out) return static_cast<LRESULT>(GDT_ERROR);
      return WithPicker(hwnd, [out](PickerState& s) -> LRESULT {
        // The caller's structure stays untouched in this case.
        if (!s.valid) return static_cast<LRESULT>(GDT_NONE);
        *out = s.value;
        return static_cast<LRESULT>(GDT_VALID);
      });
    }
    case DTM_SETSYSTEMTIME: {
      const auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam);
      // GDT_NONE is refused like a bad date, so the stored value stays as it was.
      if (wParam != GDT_VALID || !in || !ValidTime(*in)) return FALSE;
      SYSTEMTIME t = *in;
      // Qt counts Monday as 1 to Sunday as 7; the remainder turns Sunday into 0 and leaves the
      // others alone.
      t.wDayOfWeek = static_cast<WORD>(QDate(t.wYear, t.wMonth, t.wDay).dayOfWeek() % 7);
      WithPicker(hwnd, [&t](PickerState& s) {
        s.value = t;
        s.valid = true;
        return 0;
      });
      // Must follow the locked block, since Sync takes the same mutex.
      Sync(hwnd);
      return TRUE;
    }
    case DTM_SETFORMATW: {
      const auto* format = reinterpret_cast<const wchar_t*>(lParam);
      WithPicker(hwnd, [format](PickerState& s) {
        // A null format clears the stored one, and Sync falls back to the default.
        s.format = format ? format : L"";
        return 0;
      });
      Sync(hwnd);
      return TRUE;
    }
    // Keeps the dialog from using the arrow keys for moving between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    // Drops the state with the window, so a later window with the same handle value starts empty.
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> lock(g_pickerMutex);
      Pickers().erase(hwnd);
      break;
    }
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A click in the field picks the whole part under it (day, hour, minute...), as the other
// system's picker does, so the digits typed next replace that part: with the text cursor
// merely placed after a full part, Qt would refuse every further digit.
class PickPartOnClick : public QObject {
 public:
  // The edit is the parent and deletes the filter with itself.
  explicit PickPartOnClick(QDateTimeEdit* edit) : QObject(edit), edit_(edit) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::MouseButtonRelease || static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton)
      return false;
    // After the line edit has placed its cursor for the click.
    QPointer<QDateTimeEdit> edit = edit_;
    // A zero timer runs once the current event is done; if focus has moved on by then, the
    // selection is left alone.
    QTimer::singleShot(0, edit_, [edit] {
      if (edit && edit->hasFocus()) edit->setSelectedSection(edit->currentSection());
    });
    return false;
  }

 private:
  QDateTimeEdit* edit_;
};

}  // namespace

LRESULT DatePickerControlProc(HWND h, UINT m, WPARAM w, LPARAM l) { return PickerProc(h, m, w, l); }

QWidget* CreateDatePickerWidget(HWND hwnd, QWidget* parent) {
  auto* edit = IsTimePicker(hwnd) ? static_cast<QDateTimeEdit*>(new QTimeEdit(parent))
                                  : static_cast<QDateTimeEdit*>(new QDateEdit(parent));
  if (!IsTimePicker(hwnd)) edit->setCalendarPopup(true);
  // The filter sits on the inner line edit because that child receives the clicks in the text.
  if (QLineEdit* line = edit->findChild<QLineEdit*>()) line->installEventFilter(new PickPartOnClick(edit));
  QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, edit, [hwnd, edit](const QDateTime& when) {
    // The widget can still signal after its window is gone; storing then would create a fresh map
    // entry for a dead handle.
    if (!IsWindow(hwnd) || !when.isValid()) return;
    const bool time = IsTimePicker(hwnd);
    WithPicker(hwnd, [&](PickerState& s) {
      // Starts from the stored value so the half this picker does not show survives: with 14:30
      // stored, picking another day keeps 14:30.
      SYSTEMTIME t = s.value;
      // With nothing stored, today supplies the date, so a time picker's first edit still yields a
      // complete SYSTEMTIME.
      if (!s.valid) {
        const QDate today = QDate::currentDate();
        t = SYSTEMTIME{};
        t.wYear = static_cast<WORD>(today.year());
        t.wMonth = static_cast<WORD>(today.month());
        t.wDay = static_cast<WORD>(today.day());
      }
      if (time) {
        t.wHour = static_cast<WORD>(when.time().hour());
        t.wMinute = static_cast<WORD>(when.time().minute());
        t.wSecond = static_cast<WORD>(when.time().second());
      } else {
        t.wYear = static_cast<WORD>(when.date().year());
        t.wMonth = static_cast<WORD>(when.date().month());
        t.wDay = static_cast<WORD>(when.date().day());
      }
      t.wDayOfWeek = static_cast<WORD>(QDate(t.wYear, t.wMonth, t.wDay).dayOfWeek() % 7);
      s.value = t;
      s.valid = true;
      return 0;
    });
  });
  return edit;
}

void SyncDatePickerWidget(HWND hwnd) { Sync(hwnd); }

}  // namespace plat::detail
