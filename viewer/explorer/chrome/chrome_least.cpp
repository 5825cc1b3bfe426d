// Off forms of the chrome's entries that the frame calls: the chrome draws no icon.
#include "viewer/explorer/chrome/chrome_entries.h"

namespace explorerframe {
[[gnu::weak]] void BuildChromeIcons() {}
}  // namespace explorerframe
