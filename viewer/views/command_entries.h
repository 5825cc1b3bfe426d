#pragma once
// What the views and the features below the commands call of them. These are the commands'
// own functions, defined in viewer/commands; they are declared here so that the folders
// below the commands include none of their headers.
#include <string>
#include <vector>

namespace app {
struct AppContext;
}  // namespace app

namespace commands {

// Going to list entry `index`, and a step of the view mode in `dir`.
void NavigateTo(app::AppContext& ctx, int index);
void NavigateBy(app::AppContext& ctx, int dir);
// True when browsing away is refused because the list is a single shell temp copy.
bool RefuseBrowseFromTempCopy(app::AppContext& ctx, int dir);
// True when the command must not run now (the "Common.Loading" toast was shown).
bool EnsureCommandTargetShown(app::AppContext& ctx, int id, const char* at);
bool IsArchiveFilePath(const std::wstring& path);
std::wstring FormatFileNameList(const std::vector<std::wstring>& paths);
// The autofit re-arm step of these commands (only with AutoFitWindow on): clears the fitted
// memory and the arranged marker, starts timer 134 when fitting can run now, logs "rearm why=".
void RearmWindowAutoFit(app::AppContext& ctx, const char* why);

}  // namespace commands
