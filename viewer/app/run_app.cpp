#include "viewer/app/run_app.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "core/archive/archive_pool.h"
#include "core/archive/password_callback.h"
#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/ugoira/ugoira.h"
#include "platform/folders/folders.h"
#include "platform/fs/temp_owner.h"
#include "platform/gfx/text_layout.h"
#include "platform/sys/message_box.h"
#include "platform/window/toolkit_warmup.h"
#include "platform/window/window.h"
#include "viewer/explorer/chrome/chrome_entries.h"
#include "viewer/explorer/explorer_frame.h"
#include "core/base/extensions.h"
#include "viewer/app/app_context.h"
#include "viewer/engine/startup_decode.h"
#include "viewer/foundation/bookmarkdb.h"
#include "viewer/foundation/command_line.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/navtrace.h"
#include "viewer/foundation/recentdb.h"
#include "viewer/foundation/resumedb.h"
#include "viewer/foundation/window_rules.h"
#include "viewer/integration/shell_maintenance.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/meta_info.h"
#include "viewer/options/update_checker.h"
#include "viewer/output/slideshow.h"
#include "viewer/region/region_search.h"
#include "viewer/region/region_tools.h"
#include "viewer/views/popup_menu.h"
#include "viewer/window/app_window.h"
#include "viewer/window/password_dialog.h"
#include "viewer/window/password_request.h"
#include "viewer/window/title_bar.h"

using foundation::ApplyCornerStyle;
using foundation::ApplyDarkWindowFrame;
using foundation::Lang;
using foundation::PathArguments;
using foundation::UiModeFlag;
using foundation::UiModeFromCommandLine;
using options::UpdateChecker;
using render::IconRasterFileHasStamp;
using render::IconRasterFilePath;
using render::ProgramRasterStamp;
using views::ControlBar;
using views::UiState;
using window::InstallPasswordDialog;
using window::PasswordRequest;

namespace app {

namespace {

constexpr DWORD kUpdateThrottleMinutes = 720;
constexpr UINT kWelcomeTimerId = 103;
constexpr UINT kWelcomeTimerMs = 30;

void ShowStartError(HWND owner, const char* key) {
  foundation::Initialize();
  MessageBoxW(owner, Lang(key), Lang("App.MsgBoxTitle"), MB_ICONERROR);
}

// Whole minutes since 1601-01-01 UTC, truncated to 32 bits, as LastAutoUpdateCheck stores them.
DWORD CurrentStampMinutes() {
  constexpr std::uint64_t kUnixEpochIn1601Minutes = 11644473600ull / 60;
  const std::uint64_t minutes = static_cast<std::uint64_t>(std::time(nullptr)) / 60 + kUnixEpochIn1601Minutes;
  return static_cast<DWORD>(minutes);
}

// The start-up thread's sweeps: expired metadata backups, and the named temporary files that
// processes killed while writing left behind.
void BackupSweepThread() {
  metadata::SweepExpiredBackups();
  const plat::TempSweepStats temps = plat::SweepDeadTempFiles();
  if (temps.records > 0) perf::Log("startup", "temp sweep records=%d removed=%d", temps.records, temps.removed);
}

enum class StartMode { Viewer, Explorer };

StartMode ChooseUiMode(const wchar_t* cmdLine, const char** cause) {
  switch (UiModeFromCommandLine(cmdLine)) {
    case UiModeFlag::Explorer:
      *cause = "flag";
      return StartMode::Explorer;
    case UiModeFlag::Viewer:
      perf::Log("startup", "uimode viewer (flag override)");
      return StartMode::Viewer;
    case UiModeFlag::None:
      break;
  }
  DWORD startMode = 0;
  if (!regsettings::ReadDword(L"StartUiMode", startMode) || startMode > 2) startMode = 0;
  if (startMode == 2) {
    *cause = "start-mode";
    return StartMode::Explorer;
  }
  if (startMode == 1) {
    perf::Log("startup", "uimode viewer (start-mode override)");
    return StartMode::Viewer;
  }
  DWORD uiMode = 0;
  if (regsettings::ReadDword(L"UiMode", uiMode) && uiMode == 1) {
    *cause = "registry";
    return StartMode::Explorer;
  }
  return StartMode::Viewer;
}

void StartAutomaticUpdateCheck(HWND hwnd) {
  UpdateChecker& checker = UpdateChecker::Instance();
  checker.SetOwner(hwnd);
  const DWORD now = CurrentStampMinutes();
  DWORD stamp = 0;
  if (regsettings::ReadDword(L"LastAutoUpdateCheck", stamp) && stamp != 0 && now >= stamp &&
      now - stamp < kUpdateThrottleMinutes) {
    perf::Log("update", "auto-check throttled (%lu/%lu min)", static_cast<unsigned long>(now - stamp),
              static_cast<unsigned long>(kUpdateThrottleMinutes));
    return;
  }
  regsettings::WriteDword(L"LastAutoUpdateCheck", now);
  checker.StartCheck(true, L"A");
}

void ConfigureEngine(AppContext& ctx) {
  const vrellcore::SettingsValues& v = ctx.settings.values;
  engine::Engine& engine = *ctx.engine;
  engine.twoStageDisplay = v.TwoStageDisplay;
  engine.openDirectFull = v.OpenDirectFull;
  engine.jpegFullDecode = v.JpegDecodeMode == 1 ? 1 : 0;
  engine.SetImageCacheBudgetMB(static_cast<std::uint32_t>(v.CacheCapMB));
  engine.SetPreloadWorkers(static_cast<std::uint32_t>(v.PreloadWorkers));
  engine.archiveRingMB = static_cast<std::uint32_t>(std::clamp(v.ArchiveRingMB, 64, 2048));
  engine.archiveRing->SetBudget(static_cast<size_t>(engine.archiveRingMB) * 1048576u);
  engine.useThumbDiskCache = v.UseThumbDiskCache;
}

void ApplyFileListSettings(AppContext& ctx) {
  const vrellcore::SettingsValues& v = ctx.settings.values;
  filelist::FileList& list = ctx.fileList;
  const int sortType = v.SortType >= 0 && v.SortType <= 7 ? v.SortType : 0;
  const int rawPolicy = v.RawPolicy >= 0 && v.RawPolicy <= 3 ? v.RawPolicy : 0;
  // Each setter takes the list's mutex for its own value group.
  list.SetSort(sortType, v.SortReverse);
  list.SetRawPolicy(rawPolicy);
  list.SetIncludeSubfolders(v.IncludeSubfolders);
  vrellcore::SetCustomExtensions(v.CustomExtIncludes, v.CustomExtExcludes);
}

bool ArchivePasswordCallback(HWND hwnd, const std::wstring& archivePath, int attempt, std::wstring& password) {
  PasswordRequest request{&archivePath, attempt, &password};
  return SendMessageW(hwnd, WM_APP + 4, 0, reinterpret_cast<LPARAM>(&request)) != 0;
}

void ApplyCornerAndTopmost(AppContext& ctx) {
  HWND top = ctx.attach.framed && ctx.attach.frameHwnd ? ctx.attach.frameHwnd : ctx.hwnd;
  ApplyCornerStyle(top, ctx.settings.values.CornerStyle);
}

void ApplyAlwaysOnTop(AppContext& ctx) {
  HWND top = ctx.attach.framed && ctx.attach.frameHwnd ? ctx.attach.frameHwnd : ctx.hwnd;
  const bool topmost = ctx.settings.values.AlwaysOnTop == 1;
  SetWindowPos(top, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

namespace {

// The modeless dialogs (metadata information, AI result) take their keyboard turns first.
bool ModelessDialogTakes(HWND dialog, MSG& msg) { return dialog && IsWindow(dialog) && IsDialogMessageW(dialog, &msg); }

}  // namespace

int RunMessageLoop() {
  MSG msg{};
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    if (ModelessDialogTakes(metadata::DialogWindow(), msg)) continue;
    if (ModelessDialogTakes(region::ai::ResultDialogWindow(), msg)) continue;
    if (output::playlistmgr::TakesLoopMessage(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

void Shutdown(AppContext& ctx) {
  if (ctx.attach.frameHwnd) {
    if (IsWindow(ctx.attach.frameHwnd) && !ctx.attach.framed) DestroyWindow(ctx.attach.frameHwnd);
    if (!IsWindow(ctx.attach.frameHwnd)) ctx.attach.frameHwnd = nullptr;
  }
  output::convertdialog::StopAndJoinBatch();
  foundation::recentdb::Close();
  foundation::bookmarkdb::Close();
  foundation::resumedb::Close();
  vrellarc::SetPasswordCallback({});
  vrellarc::SetDrainWaitHook({});
  ctx.fileList.JoinThreads();
  if (ctx.engine) ctx.engine->Shutdown();
  if (ctx.nav.pendingTraceSet) {
    foundation::Append(ctx.nav.pendingTrace);
    ctx.nav.pendingTraceSet = false;
  }
  const size_t count = ctx.fileList.Count();
  perf::Log("nav", "final index=%d count=%zu navCount=%u traceRecords=%u", ctx.nav.currentIndex, count,
            ctx.engine ? ctx.engine->navCount.load() : 0u, static_cast<unsigned>(foundation::Count()));
  foundation::WriteCsv();
  integration::Exiting().store(true);
  integration::JoinSlot(1);
  integration::JoinSlot(2);
  integration::JoinSlot(3);
  options::JoinWorkers();
}

// The start-up decode of a picture named on the command line ends with the run, taken or
// not, before the process-wide decoding services go down.
struct StartupDecodeEnd {
  ~StartupDecodeEnd() { engine::EndStartupDecode(); }
};

bool FullJpegDecodeChosen() {
  DWORD jpegMode = 0;
  return regsettings::ReadDword(L"JpegDecodeMode", jpegMode) && jpegMode == 1;
}

// The picture named on the command line decodes while the start-up goes on, at the target
// the engine derives from the new window's client size (a maximised start sizes it later).
void AimStartupDecodeAtWindow(const AppContext& ctx) {
  const vrellcore::SettingsValues& v = ctx.settings.values;
  if (v.RememberWindowPos && v.WindowMaximized) return;
  RECT client{};
  GetClientRect(ctx.hwnd, &client);
  engine::AimStartupDecode(static_cast<std::uint32_t>(std::max<LONG>(0, client.right - client.left)),
                           static_cast<std::uint32_t>(std::max<LONG>(0, client.bottom - client.top)),
                           FullJpegDecodeChosen());
}

// The class, the placement and the window, then the start-up decode aimed at its client and the
// dark frame. False (after the error box) when the window cannot be made.
bool CreateMainWindowAndAimDecode(HINSTANCE instance, AppContext& ctx) {
  if (!window::RegisterMainWindowClass(instance)) {
    ShowStartError(nullptr, "App.ErrRegisterClass");
    return false;
  }
  ctx.settings.LoadWindowPlacement();
  if (!window::CreateMainWindow(instance, &ctx)) {
    ShowStartError(nullptr, "App.ErrCreateWindow");
    return false;
  }
  AimStartupDecodeAtWindow(ctx);
  ApplyDarkWindowFrame(ctx.hwnd);
  return true;
}

// The explorer frame, when chosen, attaches before the graphics start.
void AttachExplorerWhenChosen(AppContext& ctx, const wchar_t* cmdLine) {
  const char* cause = nullptr;
  if (ChooseUiMode(cmdLine, &cause) != StartMode::Explorer) return;
  constexpr bool kActivateFrame = false;
  if (explorer::CreateFrame(ctx) && explorer::Attach(ctx, 0, kActivateFrame, UiState::Image)) {
    perf::Log("startup", "uimode explorer (attached before gfx.Init) via=%s", cause);
  } else {
    perf::Log("startup", "uimode explorer attach FAILED - viewer mode");
  }
}

// The icons of the title bar and the control bar, unless an earlier start kept their rasters,
// decode on a thread of their own while the graphics start and the first picture decodes:
// the first paint takes them ready instead of rendering each through the SVG helper.
void PrepareIcons(AppContext& ctx) {
  ctx.iconCache.SetFolder(foundation::ProgramIconsFolder());
  const std::uint64_t stamp = ProgramRasterStamp();
  ctx.iconCache.SetRasterFile(IconRasterFilePath(), stamp);
  if (IconRasterFileHasStamp(IconRasterFilePath(), stamp)) return;
  const int dpi = static_cast<int>(GetDpiForWindow(ctx.hwnd));
  ctx.titleBar.framed = ctx.attach.framed;
  std::vector<render::IconRequest> icons;
  // Both pin states: the settings that choose them are read after the first frame.
  for (bool pinned : {true, false}) {
    const auto title = window::TitleBar::PaintIcons(ctx.titleBar, dpi, pinned, false);
    icons.insert(icons.end(), title.begin(), title.end());
  }
  const bool barPinned = ctx.controlBar.pinned;
  for (bool pinned : {true, false}) {
    ctx.controlBar.pinned = pinned;
    const auto bar = ctx.controlBar.PaintIcons(dpi);
    icons.insert(icons.end(), bar.begin(), bar.end());
  }
  ctx.controlBar.pinned = barPinned;
  ctx.iconCache.DecodeAhead(std::move(icons));
}

// The graphics start and present a first frame; false (the error shown, the window gone) when
// they cannot.
bool PresentFirstFrame(AppContext& ctx, double startMs) {
  if (!ctx.gfx.Init(ctx.hwnd)) {
    ShowStartError(ctx.hwnd, "App.ErrGraphicsInit");
    DestroyWindow(ctx.hwnd);
    return false;
  }
  ctx.gfx.RenderFrame(nullptr, &ctx);
  perf::Log("startup", "wWinMain->first-present %.1f ms", perf::NowMs() - startMs);
  // The window is shown next, and its next frame (the first picture's) goes into the other
  // buffer.
  ctx.gfx.PrefaultFreshBuffers();
  return true;
}

// Shown only after the first present; a remembered maximised window starts maximised.
void ShowMainWindow(AppContext& ctx, int showCmd, double startMs) {
  if (ctx.settings.values.RememberWindowPos && ctx.settings.values.WindowMaximized) {
    showCmd = SW_SHOWMAXIMIZED;
  } else if (showCmd == 0) {
    showCmd = SW_SHOW;
  }
  ShowWindow(ctx.hwnd, showCmd);
  perf::Log("startup", "window shown (after first present) %.1f ms", perf::NowMs() - startMs);
}

// The framed viewer's first state once it has presented (the image when the command line
// opens paths, else the list), then the frame shown in its place.
void ShowExplorerFrame(AppContext& ctx, int showCmd, bool pathsGiven) {
  explorer::SetState(ctx, pathsGiven ? UiState::Image : UiState::List, "startup");
  explorer::ShowFrameAtStart(ctx, showCmd);
}

void ShowTitles(AppContext& ctx) {
  foundation::Initialize();
  // The title bar's text is the first the window draws, after the picture's decode and the
  // frame's other work: its font is looked up meanwhile.
  plat::gfx::PrepareFontAside(window::CaptionTextFormat(static_cast<int>(GetDpiForWindow(ctx.hwnd))),
                              plat::kWarmUpSample);
  window::UpdateWindowTitle(ctx, ctx.nav.currentIndex);
  window::ShowMiniTitle(ctx, ctx.nav.currentIndex);
}

// The settings, key bindings and the view and decoding choices they hold.
void LoadAndApplySettings(AppContext& ctx) {
  ctx.settings.Load();
  foundation::EnsureInitialized();

  const vrellcore::SettingsValues& v = ctx.settings.values;
  window::ApplyViewSettings(ctx);
  if (!ctx.webtoonView.active) ctx.webtoonView.width = v.WebtoonWidth;
  vrellcore::SetPngDecoderChoice(v.PngDecoder >= 0 && v.PngDecoder <= 2 ? v.PngDecoder : 0);
  vrellcore::SetColorManagement(v.ColorManagement);
  metadata::BackupEnabled().store(v.MetaEditBackup);
}

// Corners, dropped files, icons, the popup menu's font and resources, and always-on-top.
void PrepareWindowResources(AppContext& ctx) {
  ApplyCornerAndTopmost(ctx);
  DragAcceptFiles(ctx.hwnd, TRUE);

  views::EnsureFont();
  views::CreateResources(plat::ProgramFolder());

  ApplyAlwaysOnTop(ctx);
}

void OpenDatabases() {
  foundation::recentdb::Open();
  foundation::bookmarkdb::Open();
  foundation::resumedb::Open();
}

// Leftover lens pages, the shell maintenance slots and the automatic update check.
void StartHousekeeping(HWND hwnd) {
  const int purged = region::search::PurgeLensPages();
  if (purged > 0) perf::Log("region", "lens temp purge=%d grace=%us", purged, 0u);

  integration::StartInSlot(1, integration::SweepEmptyThumbnailKeys);
  integration::StartInSlot(2, integration::StartupReregistration);

  StartAutomaticUpdateCheck(hwnd);
}

void RestorePanels(AppContext& ctx) {
  const vrellcore::SettingsValues& v = ctx.settings.values;
  ctx.exifPanel.visible = v.ShowExifPanel;
  ControlBar::Restore(ctx.controlBar, ctx.hwnd, v.ControlBarPinned);
  ctx.opening.restoreViewMode = v.RememberViewMode && (v.DualView || v.WebtoonMode);
}

void InstallArchiveHooks(HWND mainHwnd) {
  // A pool drain on this thread keeps serving sent messages, so an open waiting in the
  // password request can finish instead of deadlocking the drain.
  vrellarc::SetDrainWaitHook([] { plat::ServeSentMessages(); });
  InstallPasswordDialog();
  vrellarc::SetPasswordCallback([mainHwnd](const std::wstring& archivePath, int attempt, std::wstring& password) {
    return ArchivePasswordCallback(mainHwnd, archivePath, attempt, password);
  });
}

// The engine learns the client size and the list's order before its threads start.
void StartEngine(AppContext& ctx) {
  RECT client{};
  GetClientRect(ctx.hwnd, &client);
  ctx.engine->clientWidth = static_cast<std::uint32_t>(std::max<LONG>(0, client.right - client.left));
  ctx.engine->clientHeight = static_cast<std::uint32_t>(std::max<LONG>(0, client.bottom - client.top));
  ctx.engine->UpdateTargetSize(1, "size");
  if (ctx.attach.framed) window::UpdateDecodeTargetSize(ctx);

  ctx.engine->exifPanelShown = ctx.settings.values.ShowExifPanel;
  ApplyFileListSettings(ctx);

  ctx.engine->HoldPreloadUntilShown();
  ctx.engine->Start(&ctx.fileList);
}

// The monitor's colour profile, the display's capabilities and the HDR boost and output mode.
void ReadDisplayCaps(AppContext& ctx) {
  constexpr bool kForce = true;
  window::UpdateMonitorProfile(ctx, kForce);
  ctx.gfx.RefreshDisplayCaps(1);
  window::UpdateHdrDecodeBoost(ctx);
  constexpr bool kImmediate = true;
  window::ApplyHdrOutputMode(ctx, kImmediate);
}

// The command line's paths open; without any, the welcome animation starts.
void OpenPathsOrWelcome(AppContext& ctx, const std::vector<std::wstring>& paths) {
  if (!paths.empty()) {
    window::OpenPaths(ctx, paths);
  } else if (!ctx.welcome.animating) {
    SetTimer(ctx.hwnd, kWelcomeTimerId, kWelcomeTimerMs, nullptr);
    ctx.welcome.animating = true;
    InvalidateRect(ctx.hwnd, nullptr, FALSE);
  }
}

}  // namespace

void AimStartupDecodeBeforeToolkit() {
  vrellcore::Settings settings;
  settings.LoadWindowPlacement();
  const vrellcore::SettingsValues& v = settings.values;
  if (v.RememberWindowPos && v.WindowMaximized) return;
  const bool remembered = v.RememberWindowPos && v.WindowW > 0 && v.WindowH > 0;
  const std::uint32_t w = remembered ? static_cast<std::uint32_t>(v.WindowW) : window::kDefaultWindowSideDip;
  const std::uint32_t h = remembered ? static_cast<std::uint32_t>(v.WindowH) : window::kDefaultWindowSideDip;
  engine::AimStartupDecode(w, h, FullJpegDecodeChosen());
}

int RunApp(HINSTANCE instance, wchar_t* cmdLine, int showCmd, double startMs) {
  StartupDecodeEnd startupDecodeEnd;
  AppContext ctx;
  vrellcore::RegisterUgoiraReader();

  if (!CreateMainWindowAndAimDecode(instance, ctx)) return 1;
  AttachExplorerWhenChosen(ctx, cmdLine);

  const std::vector<std::wstring> paths = PathArguments(cmdLine);
  ctx.opening.hasCommandLinePaths = !paths.empty();

  PrepareIcons(ctx);
  if (!PresentFirstFrame(ctx, startMs)) return 1;
  if (ctx.attach.framed) {
    ShowExplorerFrame(ctx, showCmd, ctx.opening.hasCommandLinePaths);
  } else {
    ShowMainWindow(ctx, showCmd, startMs);
  }
  ShowTitles(ctx);
  if (ctx.attach.framed) {
    explorer::BuildChromeIcons();
    explorer::RefreshMenuTexts();
  }
  LoadAndApplySettings(ctx);

  std::thread backupSweep(BackupSweepThread);

  PrepareWindowResources(ctx);
  OpenDatabases();
  if (ctx.opening.hasCommandLinePaths) integration::HoldStartupJobForFirstPicture();
  StartHousekeeping(ctx.hwnd);
  RestorePanels(ctx);

  ctx.engine = std::make_unique<engine::Engine>(window::PostEngineWake, ctx.hwnd);
  ConfigureEngine(ctx);
  InstallArchiveHooks(ctx.hwnd);
  StartEngine(ctx);
  ReadDisplayCaps(ctx);

  OpenPathsOrWelcome(ctx, paths);

  const int result = RunMessageLoop();

  Shutdown(ctx);
  if (backupSweep.joinable()) backupSweep.join();
  return result;
}

}  // namespace app
