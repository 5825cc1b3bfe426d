// Off forms of the explorer chrome's and pane's entries the viewer calls: the frame has no
// chrome to refresh or draw with.
#include "viewer/explorer/explorer_frame.h"

namespace explorerframe {
}  // namespace explorerframe
