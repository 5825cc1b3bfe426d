// Archive and explicit-list sources. Their enumeration (listing through the archive
// pool, the explicit list's sort and sizes) arrives with the archive access; until
// then a run over such a source leaves the published list unchanged and completes
// like a run whose source was replaced, so the engine's handler still runs.
#include "viewer/filelist/list_enumerators.h"

namespace vrellcore {
namespace {

void CompleteWithoutPublishing(FileList& list, const FileList::DoneCallback& onDone) {
  if (onDone && !list.IsCancelled()) {
    try {
      onDone();
    } catch (...) {
    }
  }
  list.enumerating.store(false, std::memory_order_release);
}

}  // namespace

void RunArchiveEnumeration(FileList& list, std::wstring source, FileList::DoneCallback onDone) {
  CompleteWithoutPublishing(list, onDone);
}

void RunExplicitEnumeration(FileList& list, std::wstring source, FileList::DoneCallback onDone) {
  CompleteWithoutPublishing(list, onDone);
}

}  // namespace vrellcore
