#pragma once
// The explorer pane's thumbnail grid: one child window that lays out, draws and selects its
// own cells (an optional up tile, the folder and archive tiles of the location, then the file
// rows of the pane's list model), asks the engine for the thumbnails in view and finds the
// animated files among them on a thread of its own. Selection, anchor, focus and every
// callback speak of file-list indices; tiles are addressed by cell.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/gfx_types.h"
#include "platform/win/types.h"
#include "platform/window/gdi.h"
#include "viewer/explorer/pane/grid_tile.h"

namespace render {
struct GfxDevice;
}  // namespace render

namespace engine {
class Engine;
}

namespace explorer {

struct ListModel;

// The grid's geometry for the current client size, DPI, cell size and item count; computed
// afresh whenever it is needed, never kept.
struct GridLayout {
  float clientWidth = 0;
  float visibleHeight = 0;
  int columns = 1;
  int itemCount = 0;
  int rows = 0;
  float contentHeight = 0;
  float leftOffset = 0;
  float cellWidth = 0;
  float gap = 0;
  float cellHeight = 0;
  float rowPitch = 0;
};

// The grid's fifteen colours: background, cell, selected frame, hover frame, name, band text,
// band background, rubber-band fill and outline, scroll track and thumb, empty text, tip fill,
// tip outline, tip text.
struct GridPalette {
  plat::gfx::ColorF colors[15];
};
extern const GridPalette kGridPaletteLight;
extern const GridPalette kGridPaletteDark;

// Detection codes of SniffAnimation.
constexpr std::uint8_t kSniffUnknown = 0;
constexpr std::uint8_t kSniffStill = 1;
constexpr std::uint8_t kSniffAnimated = 2;

// The detection thread's answer on the grid window: wParam the index, lParam
// (generation << 8) | code.
constexpr UINT kMsgGridSniffResult = 0x8000 + 33;
// The hover tip's delay.
constexpr UINT_PTR kGridTipTimer = 71;
constexpr UINT kGridTipDelayMs = 600;

// Frees the grid's device through its host.
struct GridDeviceDeleter {
  void operator()(render::GfxDevice* device) const;
};

struct GridSniffJob {
  int generation = 0;
  std::wstring path;
  int index = -1;
};

struct ExpGridView {
  ExpGridView();
  ~ExpGridView();
  ExpGridView(const ExpGridView&) = delete;
  ExpGridView& operator=(const ExpGridView&) = delete;

  // Callbacks of the pane, each optional.
  std::function<void(int index, const std::wstring& path)> onActivate;
  std::function<void()> onSelectionChanged;
  std::function<bool(unsigned key, bool ctrl, bool alt)> onKey;
  // The list's context menu at a screen point; the keyboard's request gives (-1, -1).
  std::function<void(POINT screen)> onContextMenu;
  std::function<void()> onBeginDrag;
  std::function<void(const std::wstring& path)> onOpenTile;
  std::function<void()> onUpTile;
  std::function<void(const std::wstring& path, POINT screen)> onTileContextMenu;
  std::function<void(int index, const std::wstring& oldPath, const std::wstring& newName)> onRename;
  std::function<void()> onCellSizeChanged;
  std::function<bool(unsigned key)> onSysKey;

  HWND parentWindow = nullptr;
  HWND window = nullptr;
  unsigned dpi = 96;
  std::unique_ptr<render::GfxDevice, GridDeviceDeleter> gfx;
  std::uint32_t gfxGeneration = 0;
  ListModel* model = nullptr;
  engine::Engine* engine = nullptr;
  std::unordered_map<int, plat::gfx::BitmapPtr> thumbBitmaps;
  std::unordered_map<std::wstring, int> ratingCache;
  std::vector<GridTile> tiles;
  std::vector<bool> tileIsArchive;
  bool hasUpTile = false;
  std::wstring upTileLabel;
  int focusedTile = -1;
  std::thread sniffThread;
  std::mutex queueMutex;
  std::condition_variable queueWake;
  std::deque<GridSniffJob> sniffQueue;
  bool stopSniff = false;
  int listGeneration = 0;
  std::unordered_map<int, std::uint8_t> sniffResults;
  std::unordered_set<int> sniffPending;
  bool nameFormatMade = false;
  plat::gfx::TextFormat nameFormat;
  bool infoFormatMade = false;
  plat::gfx::TextFormat infoFormat;
  float scrollY = 0;
  float cellSize = 160;
  bool infoLine = true;
  bool dark = false;
  const GridPalette* palette = nullptr;
  int hoverCell = -1;
  int anchor = -1;
  int focus = -1;
  std::unordered_set<int> selection;
  std::vector<std::wstring> savedSelectionPaths;
  std::wstring savedAnchorPath;
  std::wstring savedFocusPath;
  int thumbRequests = 0;
  // The window has drawn a frame; until then a resize leaves its drawing to the queued paint.
  bool paintedOnce = false;
  bool banding = false;
  POINT bandStart{0, 0};
  POINT bandEnd{0, 0};
  std::unordered_set<int> bandBase;
  bool thumbDragging = false;
  float thumbGrabOffset = 0;
  bool dragArmed = false;
  POINT dragStart{0, 0};
  int pendingSelect = -1;
  HWND renameEdit = nullptr;
  HFONT renameFont = nullptr;
  int renameIndex = -1;
  std::wstring renamePath;
  bool renameEnding = false;
  bool tipShown = false;
  int tipCell = -1;
  POINT mousePos{0, 0};
  bool tipFormatMade = false;
  plat::gfx::TextFormat tipFormat;
  // Folders of the list found on a slow mount, by folder; emptied with the list.
  std::unordered_map<std::wstring, bool> slowFolders;
  // Thumbnails uploaded to the device (diagnostics).
  int thumbUploads = 0;

  // Window, items and layout.
  void Create(HWND parent, unsigned dpiValue, ListModel* listModel, engine::Engine* decodeEngine);
  void Destroy();
  void Show(bool show);
  void ComputeLayout(GridLayout& out) const;
  int ItemCount() const;
  int LeadingCount() const;
  int HitTest(const GridLayout& layout, int x, int y) const;
  void VisibleRange(const GridLayout& layout, int& first, int& last) const;
  // The cells VisibleRange gives at the top of a list long enough to fill the view.
  int CellsInViewAtTop(const GridLayout& layout) const;
  void ClampScroll(const GridLayout& layout);
  void EnsureCellVisible(const GridLayout& layout, int cell);
  void SnapCellSize(float value);
  bool SetCellSize(float value);
  void RequestVisibleThumbnails(const GridLayout& layout);
  void QueueAnimationSniff(const GridLayout& layout);
  void SniffWorkerMain();
  void StopSniffThread();
  void FinishListChange(bool keptSelection);
  void OnSniffResult(WPARAM wParam, LPARAM lParam);
  void SetTiles(std::vector<GridTile> newTiles, std::vector<bool> flags);
  // The tiles taken without laying the cells out or drawing them: for a caller that resets the
  // view for a list right after.
  void StoreTiles(std::vector<GridTile> newTiles, std::vector<bool> flags);
  void ResetForList(bool keepSelection);
  void OnRowsChanged(bool keepSelection);
  // The file-list index of a cell, -1 for tiles and cells without a row; the cell of an
  // index, -1 when it has no row.
  int IndexOfCell(int cell) const;
  int CellOfIndex(int index) const;
  std::wstring PathOf(int index) const;
  // Drops the uploaded thumbnails so that the next frame uploads them again.
  void ClearThumbnailCache();
  bool IsVisible() const;
  void Repaint() const;
  void HideTip();
  float Dip(float n) const { return static_cast<float>(dpi) * n / 96.0f; }
  // The cells' name and info band text formats at `dpi`.
  static plat::gfx::TextFormat NameFormatAt(int dpi);
  static plat::gfx::TextFormat InfoFormatAt(int dpi);
  static LRESULT StaticWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  // Painting and the info tip.
  static void PaintCallback(void* view, plat::gfx::DeviceContext* dc);
  void Paint(plat::gfx::DeviceContext* dc);
  void PaintTile(plat::gfx::DeviceContext* dc, const GridLayout& layout, int cell);
  void PaintFileCell(plat::gfx::DeviceContext* dc, const GridLayout& layout, int cell, int index);
  void PaintInfoTip(plat::gfx::DeviceContext* dc, const GridLayout& layout);
  // The dimension band's text: "W x H  EXT", or the extension alone without a size.
  std::wstring BandText(int index, const std::wstring& path);
  // The tip's lines for a cell; empty when it has none to show.
  std::vector<std::wstring> InfoTipLines(int cell);
  plat::gfx::RectF CellSquare(const GridLayout& layout, int cell) const;
  plat::gfx::RectF InfoTipBox(const GridLayout& layout, const std::vector<float>& lineWidths) const;
  bool OnSlowMount(const std::wstring& path);
  // The picture's size; on a slow mount only a size the engine already knows.
  bool SizeOf(int index, const std::wstring& path, std::uint32_t& width, std::uint32_t& height);
  // Finds the sizes the file cells first..last show, side by side, before they are drawn.
  void ProbeVisibleSizes(int first, int last, int lead);
  // Uploads the thumbnails of the file cells first..last and makes their pre-scales side by
  // side, before they are drawn.
  void PrepareVisibleThumbnails(plat::gfx::DeviceContext* dc, const GridLayout& layout, int first, int last, int lead);
  // Where a cell's thumbnail is drawn (fitted into the cell's square within its margin,
  // centred) and how it is sampled; false when the bitmap has no size.
  bool ThumbPlacement(const GridLayout& layout, int cell, const plat::gfx::BitmapPtr& bitmap, plat::gfx::RectF& dest,
                      plat::gfx::Interpolation& interpolation) const;
  void Fill(plat::gfx::DeviceContext* dc, const plat::gfx::RectF& r, plat::gfx::ColorF c);
  void Outline(plat::gfx::DeviceContext* dc, const plat::gfx::RectF& r, plat::gfx::ColorF c, float stroke);
  void FillRounded(plat::gfx::DeviceContext* dc, const plat::gfx::RectF& r, float radius, plat::gfx::ColorF c);
  void Text(plat::gfx::DeviceContext* dc, const std::wstring& text, const plat::gfx::TextFormat& format,
            const plat::gfx::RectF& r, plat::gfx::ColorF c);
  // Past a thousand uploaded thumbnails, drops those whose cells lie outside [firstCell,
  // lastCell].
  void TrimThumbBitmaps(int firstCell, int lastCell);
  plat::gfx::BitmapPtr ThumbnailBitmap(plat::gfx::DeviceContext* dc, int index);
  void EnsureTextFormats();
  int RatingOf(const std::wstring& path);
  plat::gfx::RectF ScrollThumbRect(const GridLayout& layout) const;
  std::vector<RECT> VisibleCellRects() const;
  unsigned CountVisibleReady() const;

  // Selection and input.
  void RefreshItemPaths();
  void RemapSelectionByPath();
  void SelectOnly(int index);
  void SelectRangeTo(int index);
  void SelectAll();
  void SelectAndReveal(int index);
  void SetSelection(const std::vector<int>& indices);
  void FocusTile(int cell);
  void ActivateTile(int cell);
  void MoveFocus(int delta, bool extend);
  void SelectByBand(const GridLayout& layout, bool additive);
  std::vector<std::wstring> SelectedPaths() const;
  std::vector<int> SelectedIndices() const;
  LRESULT WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void OnLButtonDown(WPARAM flags, int x, int y);
  void OnLButtonUp();
  void OnLButtonDblClk(int x, int y);
  void OnRButtonUp(int x, int y);
  void OnMouseMove(WPARAM flags, int x, int y);
  void OnMouseWheel(int delta, bool ctrl);
  bool OnKeyDown(unsigned key);

  // In-place rename.
  void BeginRename();
  void EndRename(int commit);
  static LRESULT RenameEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                DWORD_PTR refData);
};

// The extension after the last '.', upper-cased; empty when there is none or it holds a
// separator.
std::wstring UpperExtension(const std::wstring& path);
// The part after the last '\' or '/'; the whole path when it has none.
std::wstring GridFileName(const std::wstring& path);

// Whether files of an upper-case extension can be animated at all.
bool MayBeAnimatedType(const std::wstring& upperExtension);
// Decides from the first 256 KiB of the file whether it is animated (codes above).
std::uint8_t SniffAnimation(const std::wstring& path);
std::uint8_t SniffAnimationBytes(const std::uint8_t* bytes, std::size_t n);
std::uint8_t SniffGifAnimation(const std::uint8_t* bytes, std::size_t n);

// The end of the rename box's first selection: before the name's last '.', or -1 (all) when
// it has none or the '.' opens the name.
int RenameSelectionEnd(const std::wstring& name);

// The cell-size steps 96 .. 256 DIP: the first step at or above a size (at most the last),
// and step k clamped to the six.
int CellStepIndex(float size);
float CellStep(int k);

// The pane's grid.
ExpGridView& Grid();

}  // namespace explorer
