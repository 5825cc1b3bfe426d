// The wallpaper run: the monitors, one composed picture each, their PNG files, and the desktop.
// Each applying run writes names stamped with its start, so the desktop never keeps a cached
// picture of an unchanged name, and removes the earlier runs' files once the desktop took the
// new ones; the dump keeps the plain names.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/folders/folders.h"
#include "platform/fs/file_api.h"
#include "platform/imaging/imaging.h"
#include "platform/shell/desktop_wallpaper.h"
#include "platform/sys/monitors.h"
#include "platform/text/text.h"
#include "viewer/foundation/user_write_guard.h"
#include "viewer/output/image_convert.h"
#include "viewer/output/safe_output.h"
#include "viewer/output/wallpaper.h"

namespace output::wallpaper {
namespace {

BOOL EnumMonitorProc(HMONITOR monitor, void*, RECT*, LPARAM data) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info))
    reinterpret_cast<std::vector<MonitorTarget>*>(data)->push_back({plat::MonitorName(monitor), info.rcMonitor});
  // TRUE keeps the enumeration going, so a monitor whose info cannot be read is merely left out.
  return TRUE;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Milliseconds since the epoch and the run's number in this process: two runs in one
// millisecond still get names of their own.
std::wstring RunStamp() {
  static std::atomic<unsigned> runs{0};
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  // fetch_add returns the value before the increment, so the first run in the process ends in
  // ".1".
  return std::to_wstring(ms) + L"." + std::to_wstring(runs.fetch_add(1) + 1);
}

// A negative n leaves the number out and an empty stamp leaves the hyphen out: "wall_" with 0 and
// "5.1" gives "wall_0-5.1.png", with no stamp "wall_0.png".
std::wstring FileName(const wchar_t* stem, int n, const std::wstring& stamp) {
  std::wstring name = stem;
  if (n >= 0) name += std::to_wstring(n);
  if (!stamp.empty()) name += L"-" + stamp;
  return name + L".png";
}

// The stamped files of earlier runs ("wall_<n>-<stamp>.png", "wall_span-<stamp>.png").
void RemoveEarlierRuns(const std::wstring& folder, const std::set<std::wstring>& keep) {
  std::error_code ec;
  // With the error code passed in, a folder that cannot be opened gives an empty loop instead of
  // an exception.
  for (const auto& entry : std::filesystem::directory_iterator(plat::PathToOs(folder), ec)) {
    const std::wstring name = plat::Utf8ToWide(entry.path().filename().string());
    // Nine characters is the length of "wall_.png"; the size test also keeps size() - 4 from
    // wrapping in the comparison after it.
    if (name.rfind(L"wall_", 0) != 0 || name.size() < 9 || name.compare(name.size() - 4, 4, L".png") != 0) continue;
    // The hyphen marks a stamped name, so a plain "wall_0.png" from a dump is left alone.
    if (name.find(L'-') == std::wstring::npos || keep.count(name)) continue;
    DeleteFileW((folder + L"/" + name).c_str());
  }
}

std::wstring WallpaperFolder() {
  const std::wstring base = plat::LocalAppDataBase();
  if (base.empty()) return std::wstring();
  // A fresh account may have no data folder yet.
  std::error_code ec;
  std::filesystem::create_directories(plat::PathToOs(base), ec);
  std::wstring folder = base + L"/Pellavo";
  // The call also fails when the folder already exists, so its result is not consulted; a folder
  // that really is missing shows up when WritePng fails.
  CreateDirectoryW(folder.c_str(), nullptr);
  folder += L"/wallpaper";
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

}  // namespace

std::vector<MonitorTarget> DesktopMonitors() {
  std::vector<MonitorTarget> monitors;
  EnumDisplayMonitors(nullptr, nullptr, EnumMonitorProc, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

bool WritePng(const vrellcore::ImageData& image, const std::wstring& path) {
  if (!image.IsValid()) {
    perf::Log("wallpaper", "encode FAIL %ls", L"no image");
    return false;
  }
  foundation::UserWriteGuard guard;
  // Encoding goes to a sibling name, so a failed encode never damages a file already at the path.
  const std::wstring temp = output::ReserveTempSibling(path);
  if (temp.empty()) {
    perf::Log("wallpaper", "encode FAIL %ls", L"no temporary file");
    return false;
  }
  std::wstring error;
  if (!output::EncodeWithWic(image, temp, output::kOutPng, 100, false, {}, {}, error)) {
    DeleteFileW(temp.c_str());
    perf::Log("wallpaper", "encode FAIL %ls", error.c_str());
    return false;
  }
  if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    DeleteFileW(temp.c_str());
    return false;
  }
  return true;
}

void ComposeAndApplyOn(WallpaperJob& job, std::vector<MonitorTarget> monitors) {
  // Failure is set first, so the early returns below need not report it.
  job.result = false;
  job.outcome = ApplyOutcome::Failed;
  plat::imaging::Factory* factory = plat::imaging::CreateFactory();
  if (!factory) return;
  // Kept before the list is narrowed, because the GNOME span is sized from every monitor even when
  // just one gets the picture.
  const std::vector<MonitorTarget> all = monitors;
  if (!job.applyAll) {
    std::vector<MonitorTarget> mine;
    // Matched by rectangle, so mirrored monitors sharing one are all taken. If none matches, the
    // full list stays in use.
    for (const MonitorTarget& m : monitors)
      if (SameRect(m.rect, job.viewerMonitor)) mine.push_back(m);
    if (!mine.empty()) monitors = std::move(mine);
  }
  const bool dump = !job.dumpFolder.empty();
  const std::wstring folder = dump ? job.dumpFolder : WallpaperFolder();
  job.folder = folder;
  if (monitors.empty() || folder.empty()) {
    factory->Release();
    return;
  }
  const std::wstring stamp = dump ? std::wstring() : RunStamp();
  // A dump never touches the desktop, so the desktop kind is not looked up and no span is made.
  const plat::DesktopKind desktop = dump ? plat::DesktopKind::None : plat::CurrentDesktop();
  bool allOk = true;
  int n = 0;
  std::vector<MonitorTarget> written;
  std::vector<vrellcore::ImageData> pictures;
  std::vector<plat::WallpaperFile> files;
  std::set<std::wstring> names;
  // A monitor that fails is skipped and the rest go on, but allOk then keeps the run from counting
  // as a success. Since n moves only after a written file, the numbers have no gaps: if the second
  // of three fails, the third is written as number 1.
  for (const MonitorTarget& m : monitors) {
    const int w = m.rect.right - m.rect.left, h = m.rect.bottom - m.rect.top;
    vrellcore::ImageData out;
    if (!ComposeMonitorImage(factory, job.image, w, h, job.background, job.scale, job.offsetX, job.offsetY, out)) {
      allOk = false;
      continue;
    }
    const std::wstring name = FileName(L"wall_", n, stamp);
    const std::wstring path = folder + L"/" + name;
    if (!WritePng(out, path)) {
      allOk = false;
      continue;
    }
    perf::Log("wallpaper", "compose mon=%d %dx%d bg=%06X scale=%.2f off=%.3f,%.3f -> %ls", n, w, h,
              static_cast<unsigned>(job.background), job.scale, job.offsetX, job.offsetY, path.c_str());
    names.insert(name);
    files.push_back({m.devicePath, m.rect, path});
    written.push_back(m);
    // Only the span needs the pixels again. This list has to stay in step with written, as
    // ComposeSpan pairs the two by index.
    if (desktop == plat::DesktopKind::Gnome) pictures.push_back(std::move(out));
    ++n;
  }
  factory->Release();
  if (dump) {
    job.result = allOk;
    job.outcome = allOk ? ApplyOutcome::Dumped : ApplyOutcome::Failed;
    return;
  }
  std::wstring spanned;
  // A failed span leaves spanned empty and clears allOk, yet the single files are still handed to
  // the desktop.
  if (desktop == plat::DesktopKind::Gnome && !written.empty()) {
    vrellcore::ImageData span;
    const std::wstring name = FileName(L"wall_span", -1, stamp);
    if (ComposeSpan(MonitorBounds(all), written, pictures, job.background, span) && WritePng(span, folder + L"/" + name)) {
      spanned = folder + L"/" + name;
      names.insert(name);
    } else {
      allOk = false;
    }
  }
  // With no file written the desktop is not called at all.
  const plat::WallpaperSet set =
      files.empty() ? plat::WallpaperSet::Failed : plat::SetDesktopWallpaper(desktop, files, spanned);
  if (set == plat::WallpaperSet::NoTool) {
    // No desktop interface: the files are there, but nothing shows them.
    perf::Log("wallpaper", "apply backend=%s saved=%d -> %ls", plat::DesktopKindName(desktop), n, folder.c_str());
    // The result stays false and the files of earlier runs are kept.
    job.outcome = n > 0 ? ApplyOutcome::SavedOnly : ApplyOutcome::Failed;
    return;
  }
  const bool applied = set == plat::WallpaperSet::Set;
  perf::Log("wallpaper", "apply backend=%s ok=%d", plat::DesktopKindName(desktop), applied ? 1 : 0);
  // Only after the desktop has taken the new files, since until then it may still show an old one.
  // The names include the span, which would otherwise be deleted too.
  if (applied) RemoveEarlierRuns(folder, names);
  // One failed monitor makes the outcome Failed, even though the desktop took the other files.
  job.result = allOk && applied;
  job.outcome = job.result ? ApplyOutcome::Applied : ApplyOutcome::Failed;
}

void ComposeAndApply(WallpaperJob* job) {
  if (job) ComposeAndApplyOn(*job, DesktopMonitors());
}

}  // namespace output::wallpaper
