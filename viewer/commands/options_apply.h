#pragma once
// The options command's pieces: the values compared before and after the dialog, and the
// application of the changed settings.
#include <string>

namespace app {
struct AppContext;
}  // namespace app

namespace commands {

struct OptionsBefore {
  int colorManagement = 0;
  int fitMode = 0;
  int rawPolicy = 0;
  std::wstring customExtIncludes;
  std::wstring customExtExcludes;
  bool includeSubfolders = false;
  bool slideshowMusic = false;
  std::wstring slideshowMusicTrack;
};

void ShowOptions(app::AppContext& ctx);
// Joins the previous classic-verb refresh thread and starts the next one.
void StartClassicVerbRefresh();
void ApplyChangedOptions(app::AppContext& ctx, const OptionsBefore& before);

}  // namespace commands
