// Date-taken (40166) and GPS (40167) edits of the command target's file: which files qualify,
// the dialogs' priming, the writers' answers as notices, and the refresh after an edit.
#include "viewer/commands/metadata_edits.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/text/text.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/path_utils.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/edit_dialogs.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/meta_edit.h"
#include "viewer/metadata/meta_info.h"
#include "viewer/views/views_host.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

using browser::BrowserWindow;
using foundation::Lang;
using metadata::ExifInfo;
using views::Notification;

namespace {

// std::tm counts years from 1900 and months from 0, while SYSTEMTIME holds both as written:
// tm_year 124 with tm_mon 0 becomes 2024 and 1. Weekdays start at Sunday = 0 in both and need no
// shift.
SYSTEMTIME FromTm(const std::tm& t) {
  SYSTEMTIME s;
  s.wYear = static_cast<WORD>(t.tm_year + 1900);
  s.wMonth = static_cast<WORD>(t.tm_mon + 1);
  s.wDayOfWeek = static_cast<WORD>(t.tm_wday);
  s.wDay = static_cast<WORD>(t.tm_mday);
  s.wHour = static_cast<WORD>(t.tm_hour);
  s.wMinute = static_cast<WORD>(t.tm_min);
  s.wSecond = static_cast<WORD>(t.tm_sec);
  return s;
}

// The result is in the local time zone. localtime_r fills the local t, so no static buffer is
// shared between threads.
SYSTEMTIME LocalTimeOf(std::time_t when) {
  std::tm t{};
  localtime_r(&when, &t);
  return FromTm(t);
}

// Callers treat codes 0 and 1 as success before coming here, so the default covers each remaining
// code not named above it.
const char* FailureKey(int code) {
  switch (code) {
    case 2: return "Cmd.EditMetaUnsupported";
    case 3: return "Cmd.EditMetaParseFailed";
    case 4: return "Cmd.EditMetaTooLarge";
    default: return "Cmd.EditMetaIoFailed";
  }
}

// Shows the refusal itself, so callers just return on false. Archive entries are turned away
// whatever their type, before the file type is asked about.
bool Editable(AppContext& ctx, const std::wstring& path) {
  if (archivepath::IsEntryPath(path) || !SupportsMetadataEdit(path)) {
    commands::Toast(ctx, "Cmd.EditMetaUnsupported", 2000);
    return false;
  }
  return true;
}

}  // namespace

bool ParseExifDateTime(const std::wstring& text, SYSTEMTIME& out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // All six numbers must be read. Text after the seconds, such as a fraction, is ignored, while a
  // date without a time gives 3 and fails.
  if (std::swscanf(text.c_str(), L"%d:%d:%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return false;
  // A blank date written as 0000:00:00 00:00:00 reads as six numbers and is refused here by its
  // year. SYSTEMTIME years begin at 1601.
  if (y < 1601 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 ||
      s > 59)
    return false;
  // The output is written only once the checks have passed, so a failed parse leaves the caller's
  // value alone. The weekday and milliseconds stay 0.
  out = SYSTEMTIME{};
  out.wYear = static_cast<WORD>(y);
  out.wMonth = static_cast<WORD>(mo);
  out.wDay = static_cast<WORD>(d);
  out.wHour = static_cast<WORD>(h);
  out.wMinute = static_cast<WORD>(mi);
  out.wSecond = static_cast<WORD>(s);
  return true;
}

SYSTEMTIME PrimeDateTaken(AppContext& ctx, const std::wstring& path, int index) {
  SYSTEMTIME t{};
  ExifInfo exif;
  // A negative index means the target has no list entry to ask the engine about; the file time is
  // used then, as it is when the EXIF text does not parse.
  if (views::host::EngineOf(ctx) && index >= 0 && views::host::EngineOf(ctx)->TryGetExif(index, exif) &&
      ParseExifDateTime(exif.dateTimeOriginal, t))
    return t;
  std::error_code ec;
  // The error_code overload reports a missing or unreadable file through ec instead of throwing,
  // which leads to the current time below.
  const auto written = std::filesystem::last_write_time(std::filesystem::path(plat::WideToUtf8(path)), ec);
  if (!ec) {
    // File times have their own clock, so the value is moved to the system clock and cast to its
    // duration, the form to_time_t accepts.
    const auto sys = std::chrono::file_clock::to_sys(written);
    return LocalTimeOf(std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys)));
  }
  return LocalTimeOf(std::time(nullptr));
}

// The target is resolved once, before the dialog, and the write goes to that path even if another
// picture is shown by the time the dialog closes.
void EditDateTaken(AppContext& ctx) {
  const CommandTarget target = ResolveCommandTarget(ctx);
  if (target.path.empty() || !Editable(ctx, target.path)) return;
  metadata::DateDialogParams params;
  params.initial = PrimeDateTaken(ctx, target.path, target.index);
  params.chosen = params.initial;
  params.setFileTime = true;
  params.accepted = false;
  metadata::EnsureEditDialogTemplates();
  // The dialog reads and fills params through the pointer. The local variable outlives it because
  // the modal call returns only when the dialog has ended. If the dialog cannot be created,
  // accepted stays false and nothing is written.
  DialogBoxParamW(nullptr, MAKEINTRESOURCEW(211), views::host::Hwnd(ctx), metadata::DateDialogProc,
                  reinterpret_cast<LPARAM>(&params));
  if (!params.accepted) return;
  const SYSTEMTIME& c = params.chosen;
  const metadata::DateTimeFields when{c.wYear, c.wMonth, c.wDay, c.wHour, c.wMinute, c.wSecond};
  const metadata::EditResult r = metadata::SetDateTaken(target.path, when, params.setFileTime);
  if (r.code == 0 || r.code == 1) {
    const int sort = views::host::SettingsOf(ctx).values.SortType;
    // A new order is needed only when the value sorted by has changed: type 4 after an edit with
    // code 0, type 1 only if the file time was set as well. With type 1 and setFileTime off, the
    // list keeps its order.
    const bool resort = r.code == 0 && (sort == 4 || (sort == 1 && params.setFileTime));
    RefreshAfterMetadataEdit(ctx, Lang(r.otherNames > 0 ? "Cmd.EditLinksSplit" : "Cmd.EditDateDone"), resort);
    return;
  }
  commands::Toast(ctx, FailureKey(r.code), 2500);
}

void EditGps(AppContext& ctx) {
  const CommandTarget target = ResolveCommandTarget(ctx);
  if (target.path.empty() || !Editable(ctx, target.path)) return;
  const metadata::GpsState state = metadata::ReadGpsState(target.path);
  metadata::GpsDialogParams params;
  params.hasPosition = state.hasPosition;
  params.gpsPresent = state.gpsPresent;
  params.latitude = state.latitude;
  params.longitude = state.longitude;
  // Removal is offered as well when GPS data is present but gives no position.
  params.removeEnabled = state.hasPosition || state.gpsPresent;
  // Both separators are accepted; a path with neither is shown whole.
  const auto slash = target.path.find_last_of(L"\\/");
  params.fileName = slash == std::wstring::npos ? target.path : target.path.substr(slash + 1);
  metadata::EnsureEditDialogTemplates();
  DialogBoxParamW(nullptr, MAKEINTRESOURCEW(212), views::host::Hwnd(ctx), metadata::GpsDialogProc,
                  reinterpret_cast<LPARAM>(&params));
  if (!params.accepted) return;
  const metadata::EditResult r = params.remove ? metadata::RemoveGps(target.path)
                                               : metadata::SetGps(target.path, params.newLatitude, params.newLongitude);
  if (r.code == 0 || r.code == 1) {
    const char* done = params.remove ? "Cmd.EditGpsRemoved" : "Cmd.EditGpsDone";
    // The other names of a hard-linked file still show the old file: the toast says so.
    if (r.otherNames > 0) done = "Cmd.EditLinksSplit";
    RefreshAfterMetadataEdit(ctx, Lang(done), false);
    return;
  }
  commands::Toast(ctx, FailureKey(r.code), 2500);
}

// Brings the list, views, explorer, title and panels up to date after a write that succeeded. The
// sort comes first because everything after it uses the current index it settles.
void RefreshAfterMetadataEdit(AppContext& ctx, const wchar_t* text, bool resort) {
  // A reference into the context: assigning the new index below moves the viewer's current entry,
  // and each later use sees it.
  int& current = views::host::CurrentIndex(ctx);
  if (resort && views::host::FileListOf(ctx).Count() > 0) {
    std::wstring keep;
    // The path is read before Resort renumbers the list. With no current entry, the open
    // document's path is kept in sight instead.
    if (current >= 0) keep = views::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(current));
    if (keep.empty()) keep = commands::host::DocPath(ctx);
    const int index = views::host::FileListOf(ctx).Resort(views::host::SettingsOf(ctx).values.SortType,
                                                          views::host::SettingsOf(ctx).values.SortReverse, keep);
    if (index >= 0) {
      current = index;
      commands::host::AnchorWait(ctx) = false;
    }
  }
  RefreshViewsAfterListChange(ctx);
  BrowserWindow::OnListChanged(ctx);
  const bool explorer = commands::InExplorerUiMode(ctx);
  if (explorer) explorer::OnFileListChanged(ctx, 0);
  // Runs even when the index has not changed, since the edited file itself is different now.
  if (views::host::EngineOf(ctx) && current >= 0) views::host::EngineOf(ctx)->Navigate(current, 1);
  window::UpdateWindowTitle(ctx, current);
  window::ShowMiniTitle(ctx, current);
  if (explorer) {
    // The cached chrome is dropped before the refresh, which could otherwise draw from the values
    // before the edit.
    explorer::InvalidateChromeCaches();
    explorer::RefreshChrome(ctx);
  }
  window::RefreshGpsState(ctx, current, true);
  // A metadata dialog that is already open is opened anew for the edited file; without one, none
  // appears.
  if (metadata::DialogWindow()) metadata::Open(ctx);
  Notification::Show(views::host::Hwnd(ctx), text ? text : L"", 1500, Notification::Ordinary);
  commands::Invalidate(ctx);
}

}  // namespace commands
