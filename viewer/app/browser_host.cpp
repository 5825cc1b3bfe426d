// The file-browser window's view of the viewer: answers read from AppContext or handed to the
// commands, the main window and the graphics device.
#include "viewer/browser/browser_host.h"

#include "platform/fs/file_api.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/album.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/delete_commands.h"
#include "viewer/commands/playlist_prompt.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/window/app_window.h"

using browser::BrowserWindow;
using render::GfxDevice;

namespace browser::host {

// Passes the browser window's questions and requests on to the viewer. Accessors that return a
// reference or pointer expose the live member, so a caller sees later changes and must not keep it
// beyond the context. Showing a row and playing a playlist are posted to the main window and run
// when its message queue gets to them, while opens by path, deletes and album saves are direct
// calls. The device functions take a GfxDevice instead of the context, because the browser window
// holds a device of its own, made by CreateDevice.
BrowserWindow& Browser(app::AppContext& ctx) { return ctx.browser; }
HWND MainWindow(app::AppContext& ctx) { return ctx.hwnd; }
filelist::FileList& Files(app::AppContext& ctx) { return ctx.fileList; }
vrellcore::Settings& SettingsOf(app::AppContext& ctx) { return ctx.settings; }
// The context keeps ownership, and the result is null while no engine exists, so callers test it
// before use.
engine::Engine* EngineOf(app::AppContext& ctx) { return ctx.engine.get(); }

int CurrentIndex(app::AppContext& ctx) { return ctx.nav.currentIndex; }
// A negative current index means no entry is current; the list's anchor then stands in for it.
int CurrentOrAnchorIndex(app::AppContext& ctx) {
  if (ctx.nav.currentIndex >= 0) return ctx.nav.currentIndex;
  return ctx.fileList.AnchorIndex();
}
bool OpenInFlight(app::AppContext& ctx) { return ctx.nav.openInFlight; }
// False while the file already on show is being opened again, since docPath then equals shownPath.
// The comparison is exact, so two spellings of one path count as different.
bool OpeningOtherThanShown(app::AppContext& ctx) { return ctx.nav.openInFlight && ctx.nav.docPath != ctx.shownPath; }
bool PlaylistActive(app::AppContext& ctx) { return ctx.nav.playlistActive; }
const std::wstring& PlaylistName(app::AppContext& ctx) { return ctx.nav.playlistName; }
void ClearRefreshPending(app::AppContext& ctx) { ctx.opening.browserRefreshPending = false; }

void PostShowListEntry(app::AppContext& ctx, int index) {
  PostMessageW(ctx.hwnd, window::kMsgShowListEntry, static_cast<WPARAM>(index), 0);
}

void PostPlayPlaylist(app::AppContext& ctx, const std::wstring& name, int index) {
  // The message carries only integers, so the name waits in the dispatch state and must be in
  // place before the post. There is one slot: a later call replaces the name.
  ctx.dispatch.playlistToOpen = name;
  PostMessageW(ctx.hwnd, window::kMsgPlayPlaylist, static_cast<WPARAM>(index), 0);
}

void OpenFile(app::AppContext& ctx, const std::wstring& path) { window::OpenFile(ctx, path, window::OpenIntent::User); }
void OpenFolder(app::AppContext& ctx, const std::wstring& path) {
  // What is no folder (gone, or never one) takes the open's own failure, which keeps the list.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so it needs its own
  // test; the bit test alone would take a missing path for a folder.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    window::OpenFile(ctx, path, window::OpenIntent::User);
    return;
  }
  window::OpenFolder(ctx, path, filelist::Recurse::Off, window::OpenIntent::User);
}

bool ExecuteCommand(app::AppContext& ctx, unsigned id) { return commands::ExecuteCommand(ctx, id); }
void ReenumerateFolderKeeping(app::AppContext& ctx, const std::wstring& keepPath, int recurse) {
  commands::ReenumerateFolderKeeping(ctx, keepPath, recurse);
}
void DeleteSelection(app::AppContext& ctx, const std::vector<std::int32_t>& rows) {
  commands::DeleteBrowserSelection(ctx, rows);
}
void SaveSelectionToAlbum(app::AppContext& ctx, std::int32_t which, const std::vector<std::int32_t>& rows) {
  commands::SaveSelectionToAlbum(ctx, which, rows);
}
bool PromptPlaylistName(HWND owner, std::wstring& name) { return commands::PromptPlaylistName(owner, name); }

DevicePtr CreateDevice(HWND window) {
  // The deleter travels with the pointer, so the delete is compiled here, where GfxDevice is a
  // complete type.
  DevicePtr device(new GfxDevice, [](GfxDevice* d) { delete d; });
  // A device whose Init fails is destroyed at once and the caller receives an empty pointer, never
  // a half-initialised device.
  if (!device->Init(window)) device.reset();
  return device;
}
std::uint32_t DeviceGeneration(const GfxDevice& device) { return device.deviceGeneration; }
void SetCapturePath(GfxDevice& device, const std::wstring& path) { device.capturePath = path; }
void ResizeBuffers(GfxDevice& device, std::uint32_t width, std::uint32_t height) {
  device.ResizeBuffers(width, height);
}
// draw is a plain function pointer and can capture nothing, so the state it needs goes through
// user, which is passed on untouched.
void RenderFrame(GfxDevice& device, void (*draw)(void* user, plat::gfx::DeviceContext* dc), void* user) {
  device.RenderFrame(draw, user);
}
plat::gfx::SolidColorBrush* SolidBrush(GfxDevice& device, plat::gfx::ColorF color) { return device.SolidBrush(color); }
plat::gfx::BitmapPtr UploadBitmap(plat::gfx::DeviceContext* dc, const vrellcore::ImageData& image) {
  return render::UploadBitmap(dc, image);
}

}  // namespace browser::host
