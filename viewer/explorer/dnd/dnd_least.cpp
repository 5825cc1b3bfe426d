// Off form of the file-operation submission the pane's drops are handed to: every request is
// refused.
#include "viewer/explorer/dnd/dnd_common.h"

namespace pex {
[[gnu::weak]] bool SubmitFileOperation(AppContext&, const fileops::Request&, std::uint32_t, bool, bool,
                                       const std::wstring&) {
  return false;
}
}  // namespace pex
