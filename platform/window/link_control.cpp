// The link control: a label that shows its markup's link and tells the parent when the
// person follows it.
#include "platform/window/link_control.h"

#include <QKeyEvent>
#include <QLabel>

#include <algorithm>
#include <cwchar>
#include <string>

#include "platform/window/dialog_core.h"
#include "platform/window/list_controls.h"
#include "platform/window/window_core.h"

namespace plat::detail {
namespace {

// Copies each wchar_t to one UTF-32 unit, which fits Linux, where wchar_t holds a whole code
// point.
QString ToQ(const std::wstring& s) { return QString::fromStdU32String(std::u32string(s.begin(), s.end())); }
int IdOf(HWND hwnd) { return static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID)); }

struct Markup {
  std::wstring before, shown, after, address;
  bool hasLink = false;
};

// Finds the first link only. Each search runs just when the one before it succeeded, so an
// unfinished tag leaves the whole text in `before`, shown as it stands. A second link stays in
// `after` as plain text.
Markup Parse(const std::wstring& text) {
  Markup m;
  const size_t open = text.find(L"<a");
  const size_t openEnd = open == std::wstring::npos ? open : text.find(L'>', open);
  const size_t close = openEnd == std::wstring::npos ? openEnd : text.find(L"</a>", openEnd);
  if (close == std::wstring::npos) {
    m.before = text;
    return m;
  }
  m.hasLink = true;
  m.before = text.substr(0, open);
  m.shown = text.substr(openEnd + 1, close - openEnd - 1);
  m.after = text.substr(close + 4);
  const std::wstring tag = text.substr(open, openEnd - open);
  const size_t href = tag.find(L"href=\"");
  if (href != std::wstring::npos) {
    const size_t end = tag.find(L'"', href + 6);
    // The 6 skips href=" itself; the address runs to the next quote.
    if (end != std::wstring::npos) m.address = tag.substr(href + 6, end - href - 6);
  }
  // A link with a missing or empty address uses its shown text as the address.
  if (m.address.empty()) m.address = m.shown;
  return m;
}

QString Escaped(const std::wstring& s) { return ToQ(s).toHtmlEscaped(); }

void Show(HWND hwnd, QLabel* label) {
  const Markup m = Parse(TextOf(hwnd));
  QString html = Escaped(m.before);
  // The label gets a fixed target, not the real address, which Follow reads from the window's
  // text. The pieces are escaped because the label takes rich text: an ampersand in them would
  // otherwise be read as markup.
  if (m.hasLink) html += QStringLiteral("<a href=\"link\">") + Escaped(m.shown) + QStringLiteral("</a>");
  html += Escaped(m.after);
  label->setText(html);
}

void Follow(HWND hwnd, UINT code) {
  if (!IsWindow(hwnd)) return;
  // Parsed afresh on each use, so the address matches the text the window has now.
  const Markup m = Parse(TextOf(hwnd));
  if (!m.hasLink) return;
  NMLINK nm{};
  nm.hdr = NMHDR{hwnd, static_cast<UINT_PTR>(IdOf(hwnd)), code};
  nm.item.iLink = 0;
  // A longer address is cut to leave room for the terminator.
  const size_t n = std::min(m.address.size(), L_MAX_URL_LENGTH - 1);
  std::wmemcpy(nm.item.szUrl, m.address.data(), n);
  nm.item.szUrl[n] = L'\0';
  // The structure lives on the stack and is valid only during this send; a parent that needs the
  // address later must copy it.
  if (HWND parent = GetParent(hwnd)) SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

class LinkLabel : public QLabel {
 public:
  LinkLabel(HWND hwnd, QWidget* parent) : QLabel(parent), hwnd_(hwnd) {
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(this, &QLabel::linkActivated, this, [this] { Follow(hwnd_, NM_CLICK); });
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    // Enter is handled here because the label's flags make links reachable by mouse only. The
    // parent tells the two ways apart by NM_RETURN and NM_CLICK.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return Follow(hwnd_, NM_RETURN);
    QLabel::keyPressEvent(e);
  }

 private:
  HWND hwnd_;
};

LRESULT LinkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETTEXT: {
      // The default handler stores the text first, since Show reads it back from the window.
      const LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
      if (auto* label = qobject_cast<QLabel*>(WidgetOf(hwnd))) Show(hwnd, label);
      return r;
    }
    case WM_SETFONT:
      if (QWidget* w = WidgetOf(hwnd)) ApplyFontToWidget(w, reinterpret_cast<HANDLE>(wParam));
      return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

LRESULT LinkControlProc(HWND h, UINT m, WPARAM w, LPARAM l) { return LinkProc(h, m, w, l); }

QWidget* CreateLinkWidget(HWND hwnd, QWidget* parent) {
  auto* label = new LinkLabel(hwnd, parent);
  // Shows the text the window already has; later changes come through WM_SETTEXT.
  Show(hwnd, label);
  return label;
}

}  // namespace plat::detail
