// What the file operations tell the pane's state dump and test controls: the apartment of the
// UI thread, OLE, the move's undo notice, and the worker's test delay.
#include <algorithm>

#include "core/base/perf_log.h"
#include "viewer/commands/delete_undo.h"
#include "viewer/commands/file_op_worker.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_state.h"

namespace explorer {

const char* FileOpApartmentName() { return commands::ApartmentName(); }

bool FileOpOleReady() { return commands::OleState().load() > 0; }

bool UndoNoticeStillArmed() { return Pane().undoNoticeArmed && commands::Generation() == Pane().undoNoticeMark; }

void SetFileOpTestDelay(long ms) {
  const long clamped = std::clamp(ms, 0L, 60000L);
  commands::Worker::Instance().SetTestDelay(static_cast<std::uint32_t>(clamped));
  perf::Log("uimode", "ctrl fileop test-delay ms=%ld", clamped);
}

}  // namespace explorer
