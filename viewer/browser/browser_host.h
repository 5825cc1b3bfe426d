#pragma once
// What the file-browser window reads of the viewer and asks of it: its own record and the
// viewer's list, settings, engine and shown entry, the commands' steps on the selection, the
// main window's messages and window rules, and the tile view's graphics device. The viewer's
// record, commands and windows lie above the browser in the layer order; the viewer's top
// (viewer/app/browser_host.cpp) answers each for its AppContext.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/decode/image_data.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/device_context.h"
#include "platform/sys/monitors.h"
#include "platform/win/types.h"

namespace app {
struct AppContext;
}  // namespace app
namespace browser {

struct BrowserWindow;

}  // namespace browser
namespace render {
struct GfxDevice;
}  // namespace render
namespace vrellcore {
struct Settings;
}  // namespace vrellcore

namespace engine {
class Engine;
}  // namespace engine

namespace filelist {
class FileList;
}  // namespace filelist

namespace browser::host {

// The browser's record, which the viewer holds.
browser::BrowserWindow& Browser(app::AppContext& ctx);
HWND MainWindow(app::AppContext& ctx);
filelist::FileList& Files(app::AppContext& ctx);
vrellcore::Settings& SettingsOf(app::AppContext& ctx);
// The viewer's engine; null while it has none.
engine::Engine* EngineOf(app::AppContext& ctx);

// The viewer's shown entry (-1 none), whether an open is under way, and whether the file that
// open names is another than the one shown.
int CurrentIndex(app::AppContext& ctx);
// The viewer's shown entry, else the list's anchor; -1 when both are negative.
int CurrentOrAnchorIndex(app::AppContext& ctx);
bool OpenInFlight(app::AppContext& ctx);
bool OpeningOtherThanShown(app::AppContext& ctx);
// The playlist the viewer plays, when it plays one.
bool PlaylistActive(app::AppContext& ctx);
const std::wstring& PlaylistName(app::AppContext& ctx);
// The main window's refresh of the browser (WM_APP+10 to the frame) has arrived.
void ClearRefreshPending(app::AppContext& ctx);

// The main window's messages: show the list entry `index`, and play the playlist `name` from
// its item `index`.
void PostShowListEntry(app::AppContext& ctx, int index);
void PostPlayPlaylist(app::AppContext& ctx, const std::wstring& name, int index);
// The viewer opens a file, or a folder alone (never its subfolders), as the user's own open.
void OpenFile(app::AppContext& ctx, const std::wstring& path);
void OpenFolder(app::AppContext& ctx, const std::wstring& path);

// The commands: one by its id (false when it was not carried out), the folder listed anew
// keeping `keepPath` shown (recurse 0 as the settings say, 1 the folder alone, 2 as the list
// was listed), the selected rows
// deleted or saved to album 1 or 2, and the playlist name prompt (false when cancelled).
bool ExecuteCommand(app::AppContext& ctx, unsigned id);
void ReenumerateFolderKeeping(app::AppContext& ctx, const std::wstring& keepPath, int recurse);
void DeleteSelection(app::AppContext& ctx, const std::vector<std::int32_t>& rows);
void SaveSelectionToAlbum(app::AppContext& ctx, std::int32_t which, const std::vector<std::int32_t>& rows);
bool PromptPlaylistName(HWND owner, std::wstring& name);

// The tile view's graphics device: made and bound to a window (null when that fails), its
// generation (a new one after every device loss), the file its next frame is captured to, its
// buffers resized, one frame rendered by a callback, a solid brush of its cache, and an image
// uploaded to a device context (null when it cannot be).
using DevicePtr = std::unique_ptr<render::GfxDevice, void (*)(render::GfxDevice*)>;
DevicePtr CreateDevice(HWND window);
std::uint32_t DeviceGeneration(const render::GfxDevice& device);
void SetCapturePath(render::GfxDevice& device, const std::wstring& path);
void ResizeBuffers(render::GfxDevice& device, std::uint32_t width, std::uint32_t height);
void RenderFrame(render::GfxDevice& device, void (*draw)(void* user, plat::gfx::DeviceContext* dc), void* user);
plat::gfx::SolidColorBrush* SolidBrush(render::GfxDevice& device, plat::gfx::ColorF color);
plat::gfx::BitmapPtr UploadBitmap(plat::gfx::DeviceContext* dc, const vrellcore::ImageData& image);

}  // namespace browser::host
