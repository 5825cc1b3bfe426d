// The file-association page: the 95 extensions in three groups with the application that opens
// each now (gathered on a worker), ticks, and the batch that makes the viewer their default or
// undoes that; column 2 hands one type to the desktop's own chooser.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/fs/file_api.h"
#include "platform/shell/shell.h"
#include "platform/shellreg/change_watch.h"
#include "platform/shellreg/db_tools.h"
#include "platform/sys/message_box.h"
#include "platform/sys/shell_launch.h"
#include "platform/text/text.h"
#include "platform/window/list_view.h"
#include "viewer/integration/app_registration.h"
#include "viewer/integration/assoc_types.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/options_memory.h"
#include "viewer/options/options_pages.h"
#include "viewer/options/options_templates.h"
#include "viewer/options/page_helpers.h"

namespace options {

using foundation::Lang;
using integration::AssocType;
using integration::EnsureRegisteredApplication;
using integration::EnsureRegistrationCurrent;
using integration::GetAssocTypes;
using integration::QueryDefaultAppNames;
using integration::RemoveAssociations;
using integration::SetDefaultForExtensions;

namespace {

// Shows a table of file extensions in a checkbox list and lets the ticked ones be associated or
// released. List row i stands for entry i of GetAssocTypes throughout, so row numbers serve
// directly as table indexes. RefreshRows fills the list and starts a worker, which puts icons and
// names into the shared AssocNamesState under its mutex and posts kNamesReady; ApplyNames then
// writes them into the list on the window's thread. Change notices from the watch are gathered by
// a timer and end in RefreshRows too. RunBatch stops the watch while it works and starts it again
// at its end.
constexpr int kDialog = 134;
constexpr int kNote = 2300, kList = 2301, kSelectAll = 2302, kDeselectAll = 2303, kWindowsSettings = 2304,
              kSelectMain = 2305, kAssociate = 2306, kUnregister = 2307, kSetDefault = 2308;
// Carries no data: the receiver reads the results from state_, so a late message can at worst find
// newer results there.
constexpr UINT kNamesReady = WM_APP + 49;
constexpr UINT kAssocChanged = WM_APP + 7;
constexpr UINT_PTR kCoalesceTimer = 9999;
constexpr const wchar_t* kGroupKeys[3] = {L"Options.Assoc.GroupImage", L"Options.Assoc.GroupRaw",
                                          L"Options.Assoc.GroupComic"};

// Scales a length given for 96 dpi to the window's dpi, taking 96 when the dpi query returns 0. It
// multiplies before dividing to keep the fraction: 110 at 144 dpi gives 15840 / 96 = 165.
int Dip(HWND window, int value) {
  const UINT dpi = GetDpiForWindow(window);
  return value * static_cast<int>(dpi ? dpi : 96) / 96;
}

void SetCell(HWND list, int row, int column, const std::wstring& text) {
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// The checkbox is the item's state image: index 1 is unticked, index 2 ticked. The mask leaves out
// selection and focus, so the comparison holds for a selected row as well.
bool Ticked(HWND list, int row) {
  return static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK)) ==
         INDEXTOSTATEIMAGEMASK(2);
}

// The state mask limits the change to the checkbox image, so ticking leaves selection and focus as
// they are.
void Tick(HWND list, int row, bool on) {
  LVITEMW item{};
  item.stateMask = LVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(on ? 2 : 1);
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// The shell's small icon of "file.<ext>", asked by name alone; -2 when it has none.
int IconOf(const std::wstring& ext) {
  SHFILEINFOW info{};
  const std::wstring name = L"file." + ext;
  // SHGFI_USEFILEATTRIBUTES makes the shell go by the name and the given attributes, so no such
  // file has to exist.
  if (!SHGetFileInfoW(name.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                      SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES))
    return -2;
  return info.iIcon;
}

}  // namespace

// Registers the layout under the same kDialog that Create asks for, so the control ids placed here
// are the ones GetDlgItem and WM_COMMAND use later.
void RegisterFileAssocTemplate() {
  PageLayout p;
  p.Text(kNote, 2);
  p.Row({{kSelectMain, 100}, {kSelectAll, 70}, {kDeselectAll, 70}});
  p.Row({{kAssociate, 100}, {kUnregister, 100}, {kSetDefault, 1}, {kWindowsSettings, 1}});
  p.Fill(kList, 0, L"SysListView32", WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
  p.Register(kDialog);
}
FileAssocPage::FileAssocPage(const options::OptionsMemory& memory)
    : OptionsPage(L"Options.Assoc.Title", L"fileassoc"), state_(std::make_shared<AssocNamesState>()), memory_(memory) {}

FileAssocPage::~FileAssocPage() {
  // A worker can outlive the page because it holds its own share of state_. Clearing the handle
  // before the window is destroyed makes a worker that has yet to read it post nothing.
  state_->window.exchange(nullptr);
  // The watch reports to window_, so it stops before that window goes.
  Watch(false);
  DestroyPageWindow();
}

bool FileAssocPage::Create(HWND container, HINSTANCE instance, const RECT* area) {
  if (!CreatePageDialog(container, instance, area, kDialog)) return false;
  list_ = GetDlgItem(window_, kList);
  // The shell's own settings page has no counterpart on the desktops, and the selected row's
  // chooser is the link column.
  ShowWindow(GetDlgItem(window_, kSetDefault), SW_HIDE);
  ShowWindow(GetDlgItem(window_, kWindowsSettings), SW_HIDE);
  SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
               LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
  SetupColumnsAndGroups();
  EnsureRegistrationCurrent();
  const double start = perf::NowMs();
  Watch(true);
  perf::Log("options", "assoc SHChangeNotifyRegister %.1f ms", perf::NowMs() - start);
  // Published last, once the list is set up; until this store a worker reads null and posts
  // nothing.
  state_->window.exchange(window_);
  return true;
}

// Stopping keeps the watch object, so a later start reuses it. The Running test makes a repeated
// Watch(true) harmless, and Watch(false) before the first start does nothing. Starting needs
// window_ to exist.
void FileAssocPage::Watch(bool on) {
  if (!on) {
    if (watch_) watch_->Stop();
    return;
  }
  if (!watch_) watch_ = std::make_unique<shellreg::ChangeWatch>();
  if (!watch_->Running()) watch_->Start(window_, kAssocChanged);
}

// Runs at creation and again after a language change, so columns and groups that already exist are
// rewritten in place rather than added a second time.
void FileAssocPage::SetupColumnsAndGroups() {
  RECT rc{};
  GetClientRect(list_, &rc);
  const int w0 = std::max(options::WidestTextWidth(list_, {Lang("Options.Assoc.ColExt")}), Dip(list_, 110));
  const int w2 = std::max(options::WidestTextWidth(list_, {Lang("Options.Assoc.SetLink")}), Dip(list_, 60));
  // The application column takes what the outer two leave. At 96 dpi, a client width of 500 with
  // outer columns of 110 and 60 gives 500 - 16 - 110 - 60 - 4 = 310; a list too narrow for that
  // gives 0 instead of a negative width.
  const int w1 = std::max(0, static_cast<int>(rc.right - rc.left) - Dip(list_, 16) - w0 - w2 - 4);
  const std::wstring headers[3] = {Lang("Options.Assoc.ColExt"), Lang("Options.Assoc.ColApp"), L""};
  const int widths[3] = {w0, w1, w2};
  // A positive width for column 0 shows that the columns were inserted before, which selects set
  // over insert below.
  const bool existing = SendMessageW(list_, LVM_GETCOLUMNWIDTH, 0, 0) > 0;
  for (int c = 0; c < 3; ++c) {
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = const_cast<wchar_t*>(headers[c].c_str());
    col.cx = widths[c];
    SendMessageW(list_, existing ? LVM_SETCOLUMNW : LVM_INSERTCOLUMNW, static_cast<WPARAM>(c),
                 reinterpret_cast<LPARAM>(&col));
  }
  for (int g = 0; g < 3; ++g) {
    LVGROUP group{};
    group.cbSize = sizeof group;
    group.mask = LVGF_HEADER | LVGF_GROUPID | LVGF_STATE;
    // The group id is the loop index, and rows join a group through the group value of their table
    // entry, so kGroupKeys must keep the order of those values.
    group.iGroupId = g;
    // stateMask names the bits of state that count, so both need the collapsible bit.
    group.state = group.stateMask = LVGS_COLLAPSIBLE;
    group.pszHeader = const_cast<wchar_t*>(Lang(kGroupKeys[g]));
    if (SendMessageW(list_, LVM_HASGROUP, static_cast<WPARAM>(g), 0))
      SendMessageW(list_, LVM_SETGROUPINFO, static_cast<WPARAM>(g), reinterpret_cast<LPARAM>(&group));
    else
      SendMessageW(list_, LVM_INSERTGROUP, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&group));
  }
  SendMessageW(list_, LVM_ENABLEGROUPVIEW, TRUE, 0);
}

// The settings play no part here; the rows come from the type table and the system's present
// defaults.
void FileAssocPage::Load(const vrellcore::Settings&) { RefreshRows(); }
// Nothing is left for OK to store, since the batch buttons act on the system at once.
void FileAssocPage::Save(vrellcore::Settings&) {}

void FileAssocPage::Relocalize() {
  RelocalizeOwnRows();
  SetupColumnsAndGroups();
  RefreshRows();
}

// With the row count unchanged the rows stay, and with them ticks, selection and scroll position;
// only texts are renewed. Otherwise the list is rebuilt unticked with a loading text. Both ways
// then start a worker for icons and names, so calling this again is also how the page picks up
// changes made elsewhere.
void FileAssocPage::RefreshRows() {
  if (!list_) return;
  size_t count = 0;
  const AssocType* rows = GetAssocTypes(&count);
  const std::wstring link = Lang("Options.Assoc.SetLink");
  if (static_cast<size_t>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)) == count) {
    // Copied under the lock, so that no list message is sent while the mutex is held.
    std::vector<std::wstring> names;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      names = state_->names;
    }
    for (size_t i = 0; i < count; ++i) {
      // An empty string means that no application was found, while an empty vector means that no
      // worker has delivered yet. The size test tells them apart, keeps the loading text in the
      // second case and guards the index.
      if (names.size() == count && names[i].empty()) SetCell(list_, static_cast<int>(i), 1, Lang("Options.Assoc.NotSet"));
      SetCell(list_, static_cast<int>(i), 2, link);
    }
    perf::Log("options", "assoc refresh rows n=%zu kept (icons+names async)", count);
  } else {
    SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < count; ++i) {
      const std::wstring text = L"." + std::wstring(rows[i].extension);
      LVITEMW item{};
      item.mask = LVIF_TEXT | LVIF_GROUPID | LVIF_STATE;
      item.iItem = static_cast<int>(i);
      item.pszText = const_cast<wchar_t*>(text.c_str());
      item.iGroupId = rows[i].group;
      item.stateMask = LVIS_STATEIMAGEMASK;
      item.state = INDEXTOSTATEIMAGEMASK(1);
      SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
      SetCell(list_, static_cast<int>(i), 1, Lang("Common.Loading"));
      SetCell(list_, static_cast<int>(i), 2, link);
    }
    perf::Log("options", "assoc refresh rows n=%zu (icons+names async)", count);
  }
  // Raised at each refresh, which makes the results of workers started earlier out of date.
  const std::uint32_t generation = ++generation_;
  std::vector<std::wstring> exts;
  for (size_t i = 0; i < count; ++i) exts.emplace_back(rows[i].extension);
  // The worker captures this share and copies of its input, not the page, so it can go on running
  // after the page is gone.
  std::shared_ptr<AssocNamesState> state = state_;
  options::StartWorker([state, generation, exts] {
    const double start = perf::NowMs();
    std::vector<int> icons(exts.size(), -2);
    // On shutdown the loop ends early; the slots not reached keep -2, and the step below is
    // skipped, so the partial result is not published.
    for (size_t i = 0; i < exts.size() && !options::WorkersClosing(); ++i) icons[i] = IconOf(exts[i]);
    const double iconsDone = perf::NowMs();
    const bool closing = options::WorkersClosing();
    std::vector<std::wstring> names;
    HWND window = nullptr;
    if (!closing) {
      // The query runs before the lock is taken, so the window's thread never waits for it on the
      // mutex.
      QueryDefaultAppNames(exts, names);
      std::lock_guard<std::mutex> lock(state->mutex);
      // Workers may finish out of order. If worker 5 has stored its results and worker 4 arrives
      // later, 4 >= 5 fails, the newer results stay, and window remains null so nothing is posted.
      if (generation >= state->generation) {
        state->generation = generation;
        state->icons = icons;
        state->names = names;
        window = state->window.load();
      }
    }
    const double end = perf::NowMs();
    perf::Log("options", "assoc rows worker gen=%u n=%zu icons=%.0f names=%.0f ms posted=%d%s", generation, exts.size(),
              iconsDone - start, end - iconsDone, window ? 1 : 0, closing ? " (shutdown)" : "");
    if (window) PostMessageW(window, kNamesReady, 0, 0);
  });
}

void FileAssocPage::ApplyNames() {
  std::uint32_t generation = 0;
  std::vector<int> icons;
  std::vector<std::wstring> names;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    generation = state_->generation;
    icons = state_->icons;
    names = state_->names;
  }
  // Drops results that no longer fit. If the state holds generation 4 while generation_ is already
  // 5, the list waits for worker 5's own message. The size tests make sure that index i is valid
  // in both vectors and in the list.
  if (generation != generation_ || icons.size() != names.size() ||
      static_cast<size_t>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)) != names.size())
    return;
  for (size_t i = 0; i < names.size(); ++i) {
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = static_cast<int>(i);
    item.iImage = icons[i] >= 0 ? icons[i] : -1;
    SendMessageW(list_, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    SetCell(list_, static_cast<int>(i), 1, names[i].empty() ? std::wstring(Lang("Options.Assoc.NotSet")) : names[i]);
  }
  perf::Log("options", "assoc rows applied gen=%u n=%zu +%.0f ms", generation, names.size(),
            options::ElapsedMs(memory_));
}

// Rule 0 clears the ticks, 1 ticks the whole list, and 2 ticks the entries marked common and
// clears the rest.
void FileAssocPage::TickRows(int rule) {
  size_t count = 0;
  const AssocType* rows = GetAssocTypes(&count);
  for (size_t i = 0; i < count; ++i) Tick(list_, static_cast<int>(i), rule == 1 || (rule == 2 && rows[i].common));
}

// Applies one action to the ticked rows and reports the outcome. With nothing ticked it still runs
// through, passing an empty list, and then asks for a tick first.
void FileAssocPage::RunBatch(bool associate) {
  size_t count = 0;
  const AssocType* rows = GetAssocTypes(&count);
  const double start = perf::NowMs();
  Watch(false);  // the batch's own changes are no news
  EnsureRegisteredApplication();
  std::vector<std::wstring> ticked;
  for (size_t i = 0; i < count; ++i)
    if (Ticked(list_, static_cast<int>(i))) ticked.emplace_back(rows[i].extension);
  int done = 0;
  if (associate) {
    done = SetDefaultForExtensions(ticked, nullptr);
  } else {
    RemoveAssociations(ticked);
    // Removal yields no count here, so done equals the ticked number and the partial message below
    // can arise only when associating.
    done = static_cast<int>(ticked.size());
  }
  const int n = static_cast<int>(ticked.size());
  perf::Log("assoc", "batch %ls %d/%d in %llums (notify 1)", associate ? L"associate" : L"unregister", done, n,
            static_cast<unsigned long long>(perf::NowMs() - start));
  if (n > 0) {
    std::wstring text;
    UINT icon = MB_ICONINFORMATION;
    if (done == n) {
      text = std::to_wstring(done) + Lang(associate ? "Options.Assoc.AssociatedDone" : "Options.Assoc.UnregisteredDone");
    } else {
      // With 5 ticked and 3 done this reads 5, 3 and 2, each number followed by its translated
      // words.
      text = std::to_wstring(n) + Lang("Options.Assoc.PartialOf") + L" " + std::to_wstring(done) +
             Lang("Options.Assoc.PartialSuccess") + L" " + std::to_wstring(n - done) + Lang("Options.Assoc.PartialFail");
      icon = MB_ICONWARNING;
    }
    MessageBoxW(window_, text.c_str(), Lang("Options.Assoc.Title"), MB_OK | icon);
    // The watch is off at this point, so the batch has to ask for the new names itself.
    RefreshRows();
  } else {
    MessageBoxW(window_, Lang("Options.Assoc.CheckFirst"), Lang("Options.Assoc.Title"), MB_OK | MB_ICONINFORMATION);
  }
  Watch(true);
}

// choiceRunning_ stays set until the end, so a call that arrives while the message box below is
// open returns at once. A row outside the table does nothing.
void FileAssocPage::OpenSystemChoice(int row) {
  if (choiceRunning_) return;
  choiceRunning_ = true;
  size_t count = 0;
  const AssocType* rows = GetAssocTypes(&count);
  if (row >= 0 && static_cast<size_t>(row) < count) {
    EnsureRegisteredApplication();
    const std::string type = integration::TypeOf(rows[row].extension);
    struct Chooser {
      const char* program;
      std::vector<std::wstring> arguments;
    };
    // Listed by preference: the first program found is used. The type is passed to the first entry
    // alone; the others open without it.
    const Chooser choosers[] = {{"kcmshell5", {L"filetypes", plat::Utf8ToWide(type)}},
                                {"xfce4-mime-settings", {}},
                                {"gnome-control-center", {L"default-apps"}}};
    bool started = false;
    for (const Chooser& c : choosers) {
      const std::string program = shellreg::FindProgram(c.program);
      if (program.empty()) continue;
      started = plat::StartDetachedProgram(plat::Utf8ToWide(program), c.arguments);
      // Leaves the loop even if the start failed, so the next chooser is not tried. A failed start
      // and no chooser at all show the same message.
      break;
    }
    if (!started)
      MessageBoxW(window_, Lang("Assoc.NoSystemChooser"), Lang("Options.Assoc.DefaultAppTitle"), MB_OK | MB_ICONINFORMATION);
  }
  choiceRunning_ = false;
}

bool FileAssocPage::OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case kNamesReady: ApplyNames(); return true;
    // Setting a running timer again restarts it, so a burst becomes one refresh: notices at 0, 50
    // and 120 ms lead to a refresh at about 320 ms.
    case kAssocChanged: SetTimer(window_, kCoalesceTimer, 200, nullptr); return true;
    case WM_TIMER:
      if (wParam != kCoalesceTimer) return false;
      // Window timers repeat until killed; without this the list would refresh every 200 ms.
      KillTimer(window_, kCoalesceTimer);
      RefreshRows();
      return true;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (!hdr || hdr->idFrom != static_cast<UINT_PTR>(kList)) return false;
      if (hdr->code == NM_CUSTOMDRAW) {
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        // The list asks stage by stage: the first answer requests a call per row, the second a
        // call per cell, and only then can column 2 get its own colour. Dropping either answer
        // would lose the link colour.
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
          result = CDRF_NOTIFYITEMDRAW;
        } else if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
          result = CDRF_NOTIFYSUBITEMDRAW;
        } else if (cd->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM) && cd->iSubItem == 2) {
          cd->clrText = RGB(0x00, 0x66, 0xCC);  // the link colour
          result = CDRF_NEWFONT;
        } else {
          result = CDRF_DODEFAULT;
        }
        return true;
      }
      if (hdr->code == NM_CLICK || hdr->code == NM_DBLCLK) {
        const auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
        // A single click counts only on the link column, a double click anywhere in the row. iItem
        // is -1 for a click that hits no row.
        if (nm->iItem >= 0 && (hdr->code == NM_DBLCLK || nm->iSubItem == 2)) OpenSystemChoice(nm->iItem);
        result = 0;
        return true;
      }
      return false;
    }
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) return false;
      switch (LOWORD(wParam)) {
        case kSelectMain: TickRows(2); return true;
        case kSelectAll: TickRows(1); return true;
        case kDeselectAll: TickRows(0); return true;
        case kAssociate: RunBatch(true); return true;
        case kUnregister: RunBatch(false); return true;
        case kSetDefault: {
          const int row = static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
          if (row < 0)
            MessageBoxW(window_, Lang("Options.Assoc.SelectExtFirst"), Lang("Options.Assoc.DefaultAppTitle"),
                        MB_OK | MB_ICONINFORMATION);
          else
            OpenSystemChoice(row);
          return true;
        }
        default: return false;
      }
    default: return false;
  }
}

}  // namespace options
