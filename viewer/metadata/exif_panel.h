#pragma once
// The metadata panel's state and the backup sweep, as the start-up needs them before the
// metadata subsystem is built.
#include <atomic>

#include "viewer/metadata/exif_info.h"

struct ExifPanel {
  bool shown = false;
};

namespace metaedit {

// Whether a metadata edit first backs up the unedited file (setting MetaEditBackup).
inline std::atomic<bool>& BackupEnabled() {
  static std::atomic<bool> enabled{true};
  return enabled;
}

// Deletes expired metadata-edit backups; returns how many. Until metadata editing exists
// no backup is ever written, so there is nothing to delete.
inline int SweepExpiredBackups() { return 0; }

}  // namespace metaedit
