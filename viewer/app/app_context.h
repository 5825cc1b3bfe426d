#pragma once
// The viewer's central state: one instance on RunApp's stack, its address kept in the
// main window's user data. Everything the main window, its views, overlays and feature
// dialogs share lives here; each feature keeps one plain member record.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/settings.h"
#include "platform/sys/monitors.h"
#include "platform/win/types.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/deferred_work.h"
#include "viewer/commands/dispatcher_state.h"
#include "viewer/commands/key_handling.h"
#include "viewer/commands/navigation_state.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"
#include "viewer/filelist/folder_watcher.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/options/options_memory.h"
#include "viewer/output/slideshow.h"
#include "viewer/output/wallpaper_options.h"
#include "viewer/region/region_tools.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/icon_cache.h"
#include "viewer/render/renderer.h"
#include "viewer/render/viewport.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/command_palette.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/nav_buttons.h"
#include "viewer/views/nav_map.h"
#include "viewer/views/notification.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/recent_panel.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/welcome_message.h"
#include "viewer/window/attach_state.h"
#include "viewer/window/comic_layout.h"
#include "viewer/window/input/input_state.h"
#include "viewer/window/mw/window_state.h"
#include "viewer/window/opening/opening_state.h"
#include "viewer/window/title_bar.h"

namespace app {

struct AppContext {
  AppContext();
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // 1-2. Main window and its DPI.
  HWND hwnd = nullptr;
  int dpi = 96;

  // 3-4. The main window's device and its renderer resources.
  render::GfxDevice gfx;
  render::Renderer renderer;

  // 5. Zoom, pan and fit state of the canvas.
  render::Viewport viewport;

  // 6. Comic layout of the shown picture (trim rectangle, spread halves) and its path.
  views::ComicLayout comicLayout;

  // 7. Settings.
  vrellcore::Settings settings;

  // 8-9. The navigated list and the folder watcher.
  filelist::FileList fileList;
  filelist::FolderWatcher folderWatcher;

  // 10. The decode engine, owned.
  std::unique_ptr<engine::Engine> engine;

  // 11-12. Navigation: the current entry, the document, the open under way, the reading
  // positions and the pending navigation trace.
  commands::NavigationState nav;
  // Work the commands leave to the main window's timers.
  commands::DeferredWork deferred;

  // 13. The shown picture with its device bitmaps and tiles, its path, and the adjust panel's
  // values the view draws it with.
  render::ShownPicture shown;
  std::wstring shownPath;
  // What the opening road remembers between its steps, the archive passwords and the
  // start-up facts among them.
  window::OpeningState opening;
  render::AdjustValues adjustValues;

  // 14-15.
  views::AnimPlayer animPlayer;
  // The main window's frame state (fullscreen, placement, caption, HDR output) and what its
  // keyboard and pointer handlers remember between messages.
  window::WindowState window;
  window::InputState input;
  // The window-shape commands' memory: fullscreen entry, automatic fitting, the mode guide.
  commands::WindowShapeState windowShape;

  // 16. Explorer-frame attachment.
  window::AttachState attach;

  // 17. In-canvas chrome.
  views::ControlBar controlBar;
  views::CommandPalette commandPalette;
  views::Notification notification;
  window::TitleBar titleBar;
  render::IconCache iconCache;

  // 18. Welcome screen, recent panel, region tip, icons.
  views::WelcomeMessage welcome;
  views::RecentPanel recentPanel;
  region::search::RegionTip regionTip;
  // Overlays of the canvas: minimap, navigation buttons, the text layer's pointer gesture.
  views::NavMap navMap;
  views::NavButtons navButtons;
  region::ocr::Gesture textGesture;

  // 20. View modes.
  views::GridView gridView;
  views::WebtoonView webtoonView;
  views::FilmStrip filmStrip;
  views::DualView dualView;
  views::QuadView quadView;

  // 21-22. Browser window and metadata panel.
  browser::BrowserWindow browser;
  metadata::ExifPanel exifPanel;
  metadata::ExifInfo exifInfo;

  // 23. Slideshow.
  output::Slideshow slideshow;
  output::SlideshowMusic slideshowMusic;

  // 25. The command dispatcher's session state (mark, playlist to open, overlay toggles).
  commands::DispatchState dispatch;
  // The pacing of held navigation keys.
  commands::PaceState keyPace;
  // What the options and wallpaper dialogs keep between their openings.
  options::OptionsMemory options;
  output::wallpaper::WallpaperMemory wallpaper;
};

}  // namespace app
