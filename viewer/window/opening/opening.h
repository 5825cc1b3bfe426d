#pragma once
// The main road of the main window: opening a file, folder or list; draining the engine's
// events; accepting, uploading and committing a decoded picture; the failure notices and
// the re-anchoring after a re-listing; the load-error page. All of it runs on the UI thread.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode/image_data.h"
#include "platform/gfx/device_context.h"
#include "platform/win/types.h"
#include "viewer/filelist/file_list.h"
#include "viewer/window/app_window.h"

namespace app {
struct AppContext;
}  // namespace app

namespace window {

// --- Path forms ---
// Absolute form, made lexically against the current directory ("." and ".." folded,
// repeated separators joined); symlinks are not resolved.
std::wstring FullPath(const std::wstring& path);
// FullPath without trailing separators (a root stays "/").
std::wstring NormalizeDirPath(const std::wstring& path);
// The form the list and the engine compare: unchanged on Linux except for the cases it logs.
std::wstring NormalizeOpenPath(const std::wstring& path);

// --- Opening ---
// Cancels the region selection, settles the region zoom animation, empties the zoom history
// (logged with `why`) and dismisses the text layer and the colour picker.
void CloseTransientTools(app::AppContext& ctx, const char* why);
void StartExplicitCore(app::AppContext& ctx, std::vector<std::wstring> files, std::vector<std::uint64_t> sizes,
                       const std::wstring& anchor, const std::wstring& label, filelist::ExplicitKind kind,
                       bool sameSource);
void OpenShellFolderList(app::AppContext& ctx, std::vector<std::wstring> files, std::vector<std::uint64_t> sizes,
                         const std::wstring& anchor, bool sameSource);
// Whether list index `index` is the current one and (when given) still names `path`.
bool EntryMatches(app::AppContext& ctx, int index, const std::wstring& path, int current);

// --- Drain and wake-up ---
// The process-wide wake flag: set when WM_APP+1 is posted, cleared at the drain's start.
std::atomic<bool>& EngineWakeFlag();
LRESULT DrainEngineEvents(app::AppContext* ctx, HWND hwnd);

// --- Publishing ---
// Takes the ready picture, decides whether it may replace the screen, uploads and commits
// it. Returns the epoch of the picture now on screen, 0 when nothing went up.
std::uint64_t PublishImage(app::AppContext& ctx, HWND hwnd);
// The reduced preview of a tiled picture: longer side 4096 at most, never enlarged.
bool MakeTiledPreview(const vrellcore::ImageData& image, vrellcore::ImageData& out);

// --- Notices and re-anchoring ---
void RunNoticeGate(app::AppContext& ctx, HWND hwnd, int failedIndex, std::uint32_t failedArg, std::uint64_t failedEpoch,
                   std::uint64_t shownEpoch, bool imageReadySeen, int failureCount, bool keepLostHandled);
void SetShownIndex(app::AppContext& ctx, int index);
int ReanchorAfterReenumeration(app::AppContext& ctx, int failedIndex, int failedArg, std::uint64_t failedEpoch);
const char* PendingIdentityOfIndex(app::AppContext& ctx, int index, int failedIndex, int failedArg,
                                   std::uint64_t failedEpoch, std::wstring& path);
void CheckCacheDemotion(app::AppContext& ctx, std::uint32_t engineSequence);
// The landing after the shown file left the list: the entry now at the old position (or
// the last one), or the empty document with the "Browser.Empty" notice. True when it navigated.
bool HandleReenumKeepLost(app::AppContext& ctx, int oldIndex, std::uint32_t engineSequence);

// --- Load-error page ---
void ShowLoadErrorPage(app::AppContext* ctx, HWND hwnd, std::wstring path, const char* why);
void PaintLoadErrorPage(app::AppContext& ctx, plat::gfx::DeviceContext* dc);

}  // namespace window
