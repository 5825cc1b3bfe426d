#pragma once
// The viewer's central state: one instance on RunApp's stack, its address kept in the
// main window's user data. Everything the main window, its views, overlays and feature
// dialogs share lives here; each feature keeps one plain member record.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/base/settings.h"
#include "platform/win/types.h"
#include "viewer/browser/browser_window.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"
#include "viewer/filelist/folder_watcher.h"
#include "viewer/foundation/navtrace.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/output/slideshow.h"
#include "viewer/views/views.h"
#include "viewer/window/gfx_device.h"
#include "viewer/window/gpu_upload.h"
#include "viewer/window/renderer.h"
#include "viewer/window/viewport.h"

// Random navigation order: a 64-bit generator state seeded from the platform's random source.
struct RandomOrder {
  std::uint64_t state = 0;
  bool active = false;
};

struct AppContext {
  AppContext();
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // 1-2. Main window and its DPI.
  HWND hwnd = nullptr;
  int dpi = 96;

  // 3-4. The main window's device and its renderer resources.
  GfxDevice gfx;
  Renderer renderer;

  // 5. Zoom, pan and fit state of the canvas.
  Viewport viewport;

  // 6. Comic and display state of the canvas, and the path it belongs to.
  bool comicTrimActive = false;
  bool comicSpreadActive = false;
  std::wstring comicStatePath;

  // 7. Settings.
  vrellcore::Settings settings;

  // 8-9. The navigated list and the folder watcher.
  vrellcore::FileList fileList;
  FolderWatcher folderWatcher;

  // 10. The decode engine, owned.
  std::unique_ptr<vrellcore::Engine> engine;
  uint32_t gpuCacheGeneration = 0;  // device generation the GPU caches were last flushed for

  // 11. Navigation.
  int currentIndex = -1;
  std::wstring docPath;
  RandomOrder randomOrder;

  // 12. The pending navigation-trace record.
  navtrace::TraceRecord pendingTrace{};
  bool pendingTraceSet = false;

  // 13. The shown picture with its device bitmaps and tiles, its path, and the view's
  // per-frame inputs: HDR override (-1 none) and the adjust-panel values.
  ShownPicture shown;
  std::wstring shownPath;
  int hdrOverride = -1;
  AdjustValues adjustValues;

  // 14-15.
  AnimPlayer animPlayer;
  bool fullscreen = false;

  // 16. Explorer-frame attachment.
  bool framed = false;
  bool hostMode = false;
  HWND frameHwnd = nullptr;
  HWND hostExplorerHwnd = nullptr;
  RECT savedPlacement{};
  LONG_PTR savedStyle = 0;
  LONG_PTR savedExStyle = 0;

  // 17. In-canvas chrome.
  ControlBar controlBar;
  Notification notification;

  // 18. Welcome screen, recent panel, icons.
  WelcomeMessage welcome;
  RecentPanel recentPanel;
  std::wstring iconFolder;

  // 19. Archive passwords remembered during the run, by archive path.
  std::map<std::wstring, std::wstring> archivePasswords;

  // 20. View modes.
  GridView gridView;
  WebtoonView webtoonView;
  FilmStrip filmStrip;
  DualView dualView;
  QuadView quadView;

  // 21-22. Browser window and metadata panel.
  BrowserWindow browser;
  ExifPanel exifPanel;
  ExifInfo exifInfo;

  // 23. Slideshow.
  Slideshow slideshow;
  SlideshowMusic slideshowMusic;

  // 24. Start-up flags.
  bool restoreViewMode = false;
  bool hasCommandLinePaths = false;
};
