#pragma once
// The metadata panel over the canvas: its state, its rows for the simple and the detailed
// view, their text export, and the metadata-edit backup sweep.
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "viewer/metadata/exif_info.h"

namespace app {
struct AppContext;
}  // namespace app
namespace plat::gfx {
class DeviceContext;
}

namespace metadata {

struct ExifPanel {
  // One row of the panel: a label, its value and at most one of the four kinds.
  struct Row {
    std::wstring label;
    std::wstring value;
    bool isHeader = false;    // a framed section title in `label`
    bool isBlock = false;     // free text in `value`, wrapped
    bool isSubLabel = false;  // a sub-heading of the generation section
    bool isLink = false;      // the row that opens the metadata dialog
  };

  bool visible = false;
  int hoveredButton = -1;  // -1 none, 0..2 a header button, 3 the link row
  ExifInfo info;
  int shownIndex = -1;       // the list index `info` belongs to
  bool summaryOnly = false;  // `info` holds only the quick summary
  double requestMs = 0;      // clock of the last Update, for the latency log
  std::uint32_t animStartTick = 0;
  bool animating = false;
  bool animOpening = false;
  plat::gfx::BitmapPtr cachedBitmap;  // the rendered rows
  bool detailed = false;              // follows ExifPanelFull
  bool dirty = false;                 // rows to be rebuilt before the next paint
  std::uint32_t cachedDeviceGeneration = 0;
  float cachedViewHeight = 0;
  float contentHeight = 0;
  int cachedDpi = 0;
  bool cachedLinearOutput = false;
  float scrollY = 0;  // px
  // Shown and not sliding: the frame lays it one to one over the picture.
  bool AtRest() const { return visible && !animating; }
  float linkTop = 0, linkBottom = 0;  // the link row's band in content coordinates

  // The short preview of a long value (at most three lines or about 140 characters).
  static std::wstring PreviewText(const std::wstring& text);
  // Appends a titled section of the entries that have a value (nothing when none has).
  static void AppendSection(std::vector<Row>& rows, const std::wstring& title,
                            const std::vector<std::pair<std::wstring, const std::wstring*>>& entries);
  // A label/value row, only when the value is not empty.
  static void AddRow(std::vector<Row>& rows, const std::wstring& label, const std::wstring& value);
  // `part` after `text` with " · " between them when both are non-empty.
  static void AppendJoined(std::wstring& text, const std::wstring& part);
  // The value of the first generation setting named exactly `key`, or null.
  static const std::wstring* FindParam(const ExifInfo& info, const std::wstring& key);
  // One generation setting: a label/value row when short, else a block row.
  static void AppendParamRow(std::vector<Row>& rows, const std::wstring& key, const std::wstring& value);
  static void BuildSimpleRows(const ExifInfo& info, bool summaryOnly, std::vector<Row>& rows);
  static void BuildDetailRows(const ExifInfo& info, std::vector<Row>& rows, bool fullText);
  // The rows as lines ending in CR LF.
  static std::wstring RowsAsText(const std::vector<Row>& rows);

  // The entry on screen changed or the panel was just shown: the summary now, the full
  // metadata from the engine's cache or its reader.
  static void Update(app::AppContext& ctx);
  // After an ExifDone event: takes the reader's latest result when it is the current entry's.
  static void OnExifReady(app::AppContext& ctx);
  // Takes the full metadata of the item from the engine's cache; false when not cached.
  static bool TryFullFromCache(app::AppContext& ctx, int index);
  // Replaces `info` by the quick summary that needs no file parsing.
  static void FillSummary(app::AppContext& ctx, int index);
  // Fills a missing pixel size from the engine's known size or the picture on screen.
  static void BackfillSize(app::AppContext& ctx, int index);
  // Starts the panel's slide in (show) or out.
  static void StartSlide(app::AppContext& ctx, bool show);
  // Draws the panel (every frame); nothing with a null context.
  static void Paint(app::AppContext& ctx, plat::gfx::DeviceContext* dc);
  // Lays out and renders the rows into the cached bitmap.
  static void Rebuild(app::AppContext& ctx, plat::gfx::DeviceContext* dc);
  // What lies under the point: 0 close, 1 dialog, 2 view toggle, 3 the link row; -1 none.
  static int HitTest(app::AppContext& ctx, int x, int y, int dpi);
  // The detailed rows of `info` with full texts as plain text; false when empty.
  bool FormatAsText(std::wstring& out) const;
};

// Opens the modeless metadata information dialog, or refreshes and activates it.
void Open(app::AppContext& ctx);
// Whether a metadata edit first backs up the unedited file (setting MetaEditBackup).
inline std::atomic<bool>& BackupEnabled() {
  static std::atomic<bool> enabled{true};
  return enabled;
}

// Deletes expired metadata-edit backups; returns how many.
int SweepExpiredBackups();

}  // namespace metadata
