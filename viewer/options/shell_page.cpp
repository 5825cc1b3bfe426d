// The shell page: one tick per thumbnail extension (the thumbnailer claims them the moment a
// tick changes) and the file managers' context-menu entry, both carried out at once.
#include <algorithm>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/fs/file_api.h"
#include "platform/shell/shell.h"
#include "platform/sys/message_box.h"
#include "platform/text/text.h"
#include "platform/window/image_list.h"
#include "platform/window/list_view.h"
#include "viewer/integration/assoc_types.h"
#include "viewer/integration/menu_package.h"
#include "viewer/integration/thumb_registration.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/options_pages.h"
#include "viewer/options/options_templates.h"
#include "viewer/options/page_helpers.h"

namespace options {

using foundation::Lang;
using integration::AssocType;
using integration::GetAssocTypes;
using integration::InstallContextMenuPackage;
using integration::IsContextMenuPackageInstalled;
using integration::IsThumbnailHandlerFor;
using integration::RegisterThumbnailProvider;
using integration::RemoveContextMenuPackage;
using integration::ThumbnailTypeOf;
using integration::UnregisterThumbnailExtension;

namespace {

constexpr int kDialog = 143;
constexpr int kVerb = 2310, kMenuState = 2311, kList = 2312, kSelectAll = 2313, kDeselectAll = 2314, kNote = 2315;

int Dip(HWND window, int value) {
  const UINT dpi = GetDpiForWindow(window);
  return value * static_cast<int>(dpi ? dpi : 96) / 96;
}

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return s;
}

// Waits with the wait cursor for a scope.
struct WaitCursor {
  HCURSOR previous;
  WaitCursor() : previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(previous); }
};

}  // namespace

void RegisterShellTemplate() {
  PageLayout p;
  p.Text(kNote, 2);
  p.Row({{kSelectAll, 70}, {kDeselectAll, 70}});
  p.Heading(L"Assoc.ShellGroup");
  p.Check(kVerb);
  p.Text(kMenuState);
  p.Fill(kList, 0, L"SysListView32", WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
  p.Register(kDialog);
}
ShellPage::~ShellPage() { DestroyPageWindow(); }

bool ShellPage::Create(HWND container, HINSTANCE instance, const RECT* area) {
  if (!CreatePageDialog(container, instance, area, kDialog)) return false;
  list_ = GetDlgItem(window_, kList);
  SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(SystemImageList(SHIL_SMALL)));
  SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
  SetupColumns();
  return true;
}

void ShellPage::SetupColumns() {
  RECT rc{};
  GetClientRect(list_, &rc);
  const int w0 = std::max(options::WidestTextWidth(list_, {Lang("Options.Assoc.ColExt")}), Dip(list_, 110));
  const int w1 = std::max(0, static_cast<int>(rc.right - rc.left) - Dip(list_, 16) - w0 - 4);
  const std::wstring headers[2] = {Lang("Options.Assoc.ColExt"), Lang("Options.Shell.ColDesc")};
  const int widths[2] = {w0, w1};
  const bool existing = SendMessageW(list_, LVM_GETCOLUMNWIDTH, 0, 0) > 0;
  for (int c = 0; c < 2; ++c) {
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = const_cast<wchar_t*>(headers[c].c_str());
    col.cx = widths[c];
    SendMessageW(list_, existing ? LVM_SETCOLUMNW : LVM_INSERTCOLUMNW, static_cast<WPARAM>(c),
                 reinterpret_cast<LPARAM>(&col));
  }
}

void ShellPage::Load(const vrellcore::Settings&) {
  RefreshThumbnailRows();
  RefreshMenuState();
}

void ShellPage::Save(vrellcore::Settings&) {}

void ShellPage::Relocalize() {
  RelocalizeOwnRows();
  SetupColumns();
  RefreshThumbnailRows();
  RefreshMenuState();
}

void ShellPage::ShowTicks() {
  const std::vector<std::wstring> exts = shellreg::EffectiveThumbnailExtensions();
  std::vector<bool> ticked(exts.size());
  std::vector<std::string> types(exts.size());
  for (size_t i = 0; i < exts.size(); ++i) {
    ticked[i] = IsThumbnailHandlerFor(exts[i]);
    types[i] = ThumbnailTypeOf(exts[i]);
  }
  populating_ = true;
  for (size_t i = 0; i < exts.size(); ++i) {
    LVITEMW item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(ticked[i] ? 2 : 1);
    SendMessageW(list_, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&item));
    // An unticked extension whose type a ticked one shares keeps its thumbnails through that
    // one: the thumbnailer is named per type, so the row says so.
    std::wstring description = DescriptionOf(exts[i]);
    std::wstring holders;
    for (size_t j = 0; j < exts.size() && !ticked[i]; ++j)
      if (j != i && ticked[j] && !types[i].empty() && types[j] == types[i])
        holders += (holders.empty() ? L"." : L", .") + exts[j];
    if (!holders.empty())
      description += L" \u2014 " + plat::Utf8ToWide(types[i]) + L" " + Lang("Options.Shell.TypeKeptBy") + L" " + holders;
    LVITEMW cell{};
    cell.iSubItem = 1;
    cell.pszText = const_cast<wchar_t*>(description.c_str());
    SendMessageW(list_, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&cell));
  }
  populating_ = false;
}

std::wstring ShellPage::DescriptionOf(const std::wstring& ext) {
  size_t count = 0;
  const AssocType* rows = GetAssocTypes(&count);
  for (size_t r = 0; r < count; ++r)
    if (Lower(rows[r].extension) == Lower(ext)) return rows[r].typeName;
  return Lang("Options.Shell.TypeComic");
}

void ShellPage::RefreshThumbnailRows() {
  if (!list_) return;
  const double start = perf::NowMs();
  populating_ = true;
  SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
  const std::vector<std::wstring> exts = shellreg::EffectiveThumbnailExtensions();
  for (size_t i = 0; i < exts.size(); ++i) {
    const std::wstring text = L"." + exts[i];
    SHFILEINFOW info{};
    const std::wstring name = L"file." + exts[i];
    const bool icon = SHGetFileInfoW(name.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                                     SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES) != 0;
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = static_cast<int>(i);
    item.iImage = icon ? info.iIcon : 0;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  populating_ = false;
  ShowTicks();
  perf::Log("options", "shell refresh %.0f ms n=%zu", perf::NowMs() - start, exts.size());
}

void ShellPage::SetThumbnailHandlers(const std::vector<std::wstring>& extensions, bool enable) {
  if (extensions.empty()) return;
  std::wstring report;
  bool ok = true;
  {
    WaitCursor wait;
    if (enable) {
      ok = RegisterThumbnailProvider(extensions, &report);
    } else {
      for (const std::wstring& ext : extensions) ok = UnregisterThumbnailExtension(ext, &report) && ok;
    }
  }
  if (!ok) {
    std::wstring text = Lang(enable ? "Options.Assoc.ThumbsEnableFail" : "Options.Assoc.ThumbsDisableFail");
    if (!report.empty()) text += L"\r\n" + report;
    MessageBoxW(window_, text.c_str(), Lang("Options.Assoc.ShellTitle"), MB_OK | MB_ICONWARNING);
  }
  ShowTicks();
}

void ShellPage::RefreshMenuState() {
  if (!menuKnown_) {
    const double start = perf::NowMs();
    menuState_ = IsContextMenuPackageInstalled() ? 1 : 0;
    menuKnown_ = true;
    perf::Log("options", "shell GetVerbState %.1f ms (cached for dialog)", perf::NowMs() - start);
  }
  options::SetChecked(window_, kVerb, menuState_ == 1);
  SetDlgItemTextW(window_, kMenuState, menuState_ == 1 ? Lang("Shell.MenuModern") : L"");
}

void ShellPage::ToggleContextMenu() {
  const bool ticked = options::Checked(window_, kVerb);
  bool ok = true;
  {
    WaitCursor wait;
    if (ticked) ok = InstallContextMenuPackage();
    else if (IsContextMenuPackageInstalled()) ok = RemoveContextMenuPackage();
  }
  if (!ok)
    MessageBoxW(window_, Lang(ticked ? "Options.Assoc.VerbEnableFail" : "Options.Assoc.VerbDisableFail"),
                Lang("Options.Assoc.ShellTitle"), MB_OK | MB_ICONWARNING);
  menuKnown_ = false;
  RefreshMenuState();
}

bool ShellPage::OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case kVerb: ToggleContextMenu(); return true;
      case kSelectAll:
        SetThumbnailHandlers(shellreg::EffectiveThumbnailExtensions(), true);
        return true;
      case kDeselectAll:
        SetThumbnailHandlers(shellreg::EffectiveThumbnailExtensions(), false);
        return true;
      default: return false;
    }
  }
  if (msg == WM_NOTIFY) {
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
    if (!nm || nm->hdr.idFrom != static_cast<UINT_PTR>(kList) || nm->hdr.code != LVN_ITEMCHANGED || populating_)
      return false;
    if (!(nm->uChanged & LVIF_STATE) || ((nm->uNewState ^ nm->uOldState) & LVIS_STATEIMAGEMASK) == 0) return false;
    const UINT image = nm->uNewState & LVIS_STATEIMAGEMASK;
    if (image != INDEXTOSTATEIMAGEMASK(1) && image != INDEXTOSTATEIMAGEMASK(2)) return false;
    const std::vector<std::wstring> exts = shellreg::EffectiveThumbnailExtensions();
    if (nm->iItem < 0 || static_cast<size_t>(nm->iItem) >= exts.size()) return false;
    SetThumbnailHandlers({exts[static_cast<size_t>(nm->iItem)]}, image == INDEXTOSTATEIMAGEMASK(2));
    result = 0;
    return true;
  }
  return false;
}

}  // namespace options
