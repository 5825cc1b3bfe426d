// The header of an owner-data report list (LVM_GETHEADER): a window of class "SysHeader32"
// without a widget of its own (the table's header shows the columns) that answers the header
// messages from the list's columns, and sends the list the custom draw of each section the
// table paints, so a parent drawing a dark header does so through the layer's GDI.
#include <QPainter>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/window/gdi_dc.h"
#include "platform/window/list_view_owner.h"
#include "platform/window/window_core.h"

namespace plat::detail {
namespace {

// Two maps tie each list to its header and tooltip windows, which are created on first request and
// reused while they still exist. The header keeps no columns: it holds its list's handle in its
// user data and reads the columns afresh for each message. Painting runs the other way, from a
// section's painter through a temporary device context to the list as WM_NOTIFY, and the answer
// decides who draws the section.
constexpr wchar_t kHeaderClass[] = L"SysHeader32";

// Guards both maps. It is released before windows are created, destroyed or sent messages, since
// those calls can run window procedures that come back here, and this mutex is not recursive.
std::mutex g_headerMutex;
std::map<HWND, HWND>& Headers() {
  // Allocated once and not freed, so the map stays usable while other static objects are being
  // destroyed at exit.
  static auto* headers = new std::map<HWND, HWND>();
  return *headers;
}
std::map<HWND, HWND>& Tips() {
  static auto* tips = new std::map<HWND, HWND>();
  return *tips;
}

// Null until ListHeaderOf has stored the list, so messages that arrive during the header's
// creation find no list.
HWND ListOfHeader(HWND header) { return reinterpret_cast<HWND>(GetWindowLongPtrW(header, GWLP_USERDATA)); }

LRESULT HeaderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case HDM_GETITEMCOUNT: return static_cast<LRESULT>(ListViewColumnsOf(ListOfHeader(hwnd)).size());
    case HDM_GETITEMW: {
      auto* item = reinterpret_cast<HDITEMW*>(lParam);
      const std::vector<ListColumnInfo> columns = ListViewColumnsOf(ListOfHeader(hwnd));
      // The index is unsigned, so a negative one arrives as a huge value and is refused here too.
      if (!item || wParam >= columns.size()) return FALSE;
      const ListColumnInfo& c = columns[wParam];
      if (item->mask & HDI_WIDTH) item->cxy = c.width;
      if (item->mask & HDI_FORMAT) item->fmt = (c.format & LVCFMT_RIGHT) ? HDF_RIGHT : HDF_LEFT;
      if ((item->mask & HDI_TEXT) && item->pszText && item->cchTextMax > 0) {
        // One place is kept for the terminator: with cchTextMax 5, an eight-letter title gives
        // four letters and the null.
        const size_t n = std::min(c.text.size(), static_cast<size_t>(item->cchTextMax - 1));
        std::copy(c.text.begin(), c.text.begin() + static_cast<long>(n), item->pszText);
        item->pszText[n] = L'\0';
      }
      return TRUE;
    }
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

void RegisterHeaderClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &HeaderProc;
    wc.lpszClassName = kHeaderClass;
    RegisterClassExW(&wc);
  });
}

LRESULT SendHeaderDraw(HWND list, HWND header, NMCUSTOMDRAW& cd) {
  cd.hdr.hwndFrom = header;
  cd.hdr.idFrom = 0;
  cd.hdr.code = NM_CUSTOMDRAW;
  return SendMessageW(list, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&cd));
}

}  // namespace

// The header is created under HWND_MESSAGE, not as a child of the list, so DestroyListHeader has
// to remove it.
HWND ListHeaderOf(HWND list) {
  if (!IsWindow(list)) return nullptr;
  {
    std::lock_guard<std::mutex> lock(g_headerMutex);
    const auto found = Headers().find(list);
    if (found != Headers().end() && IsWindow(found->second)) return found->second;
  }
  RegisterHeaderClass();
  HWND header = CreateWindowExW(0, kHeaderClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!header) return nullptr;
  SetWindowLongPtrW(header, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(list));
  std::lock_guard<std::mutex> lock(g_headerMutex);
  Headers()[list] = header;
  return header;
}

HWND ListTooltipsOf(HWND list) {
  if (!IsWindow(list)) return nullptr;
  {
    std::lock_guard<std::mutex> lock(g_headerMutex);
    const auto found = Tips().find(list);
    if (found != Tips().end() && IsWindow(found->second)) return found->second;
  }
  HWND tips = CreateWindowExW(0, L"tooltips_class32", L"", 0, 0, 0, 0, 0, list, nullptr, nullptr, nullptr);
  if (!tips) return nullptr;
  std::lock_guard<std::mutex> lock(g_headerMutex);
  Tips()[list] = tips;
  return tips;
}

void DestroyListHeader(HWND list) {
  HWND windows[2] = {nullptr, nullptr};
  {
    std::lock_guard<std::mutex> lock(g_headerMutex);
    for (int i = 0; i < 2; ++i) {
      std::map<HWND, HWND>& map = i == 0 ? Headers() : Tips();
      const auto found = map.find(list);
      if (found == map.end()) continue;
      // Handles are taken out of the maps under the lock and destroyed after it is released.
      windows[i] = found->second;
      map.erase(found);
    }
  }
  for (HWND w : windows)
    if (w && IsWindow(w)) DestroyWindow(w);
}

// Returns true only when the list answers CDRF_SKIPDEFAULT for the section. Until ListHeaderOf has
// made a header, no notification is sent and the result is false.
bool CustomDrawHeaderSection(HWND list, QPainter* painter, const QRect& rect, int section, double ratio) {
  HWND header = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_headerMutex);
    const auto found = Headers().find(list);
    if (found != Headers().end()) header = found->second;
  }
  if (!header || !painter || !IsWindow(list)) return false;
  // Lives on the stack, so the HDC passed in the notifications is valid only during this call.
  HDC__ dc;
  dc.painter = painter;
  dc.scale = ratio;
  dc.hwnd = list;
  NMCUSTOMDRAW pre{};
  pre.dwDrawStage = CDDS_PREPAINT;
  pre.hdc = &dc;
  // QRect's right() is the last pixel inside, while RECT's right edge is exclusive, hence the + 1.
  // At ratio 1.5, left 10 and width 100 give right() 109 and the device edges 15 and 165.
  pre.rc = RECT{static_cast<LONG>(rect.left() * ratio), static_cast<LONG>(rect.top() * ratio),
                static_cast<LONG>((rect.right() + 1) * ratio), static_cast<LONG>((rect.bottom() + 1) * ratio)};
  if (!(SendHeaderDraw(list, header, pre) & CDRF_NOTIFYITEMDRAW)) return false;
  NMCUSTOMDRAW item = pre;
  item.dwDrawStage = CDDS_ITEMPREPAINT;
  item.dwItemSpec = static_cast<DWORD_PTR>(section);
  // Keeps pen, font or clip changes made during the item stage from reaching whatever is painted
  // next.
  painter->save();
  const LRESULT answer = SendHeaderDraw(list, header, item);
  painter->restore();
  return (answer & CDRF_SKIPDEFAULT) != 0;
}

}  // namespace plat::detail
