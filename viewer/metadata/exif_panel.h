#pragma once
// The metadata panel's state, its entries and the metadata-edit backups (sweep, inventory, purge).
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "viewer/metadata/exif_info.h"

struct AppContext;

struct ExifPanel {
  // One row of the panel: a label, its value, and whether it is a section header.
  struct Row {
    std::wstring label;
    std::wstring value;
    bool header = false;
  };
  // The short preview of a long value (at most three lines or about 140 characters).
  static std::wstring PreviewText(const std::wstring& text);
  // Appends a titled section of the entries that have a value (nothing when none has).
  static void AppendSection(std::vector<Row>& rows, const std::wstring& title,
                            const std::vector<std::pair<std::wstring, const std::wstring*>>& entries);
  bool shown = false;
  int index = -1;     // the list index the panel shows
  bool full = false;  // the panel shows the full metadata
  bool animating = false;     // sliding in or out (not scrollable meanwhile)
  float contentHeight = 0;    // px, of the last layout
  float visibleHeight = 0;    // px, the panel's height for its content
  float scrollY = 0;          // px, 0 .. contentHeight - visibleHeight
  int hoveredButton = -1;     // header button under the pointer, -1 none
  // Fills a missing image-size row of the panel's item from the engine's known size.
  static void BackfillSize(AppContext& ctx, int index);
  // Takes the full metadata of the item from the engine's cache; false when not cached.
  static bool TryFullFromCache(AppContext& ctx, int index);
  // Refreshes the panel from the engine's metadata cache after the shown entry changed.
  static void Update(AppContext& ctx);
  // Starts the panel's slide in (show) or out.
  static void StartSlide(AppContext& ctx, bool show);
  // The header button under the point: 0 close, 1 edit, 2 full/simple, 3 information; -1 none.
  static int HitTest(AppContext& ctx, int x, int y, int dpi);
  // The panel's rows as text; false when there is nothing.
  static bool FormatAsText(std::wstring& out);
};

namespace metainfo {
// Opens the modeless metadata information dialog, or refreshes and activates it.
void Open(AppContext& ctx);
}  // namespace metainfo

namespace metaedit {

// Whether a metadata edit first backs up the unedited file (setting MetaEditBackup).
inline std::atomic<bool>& BackupEnabled() {
  static std::atomic<bool> enabled{true};
  return enabled;
}

// Deletes expired metadata-edit backups; returns how many.
int SweepExpiredBackups();

// The program's metadata-edit backups: how many, how many were made for a GPS removal, and
// their total size in bytes; all zero when there are none.
struct BackupInventory {
  unsigned count = 0;
  unsigned gpsCount = 0;
  unsigned long long totalBytes = 0;
};
BackupInventory InventoryBackups();
// Deletes every backup at once; the counts deleted and failed (one already gone counts as
// deleted).
std::pair<unsigned, unsigned> PurgeBackupsNow();

}  // namespace metaedit
