#pragma once
// The modeless metadata information dialog: the panel's text under a file header, or the
// full dump of the file's metadata with a filter; its window and its test dump.
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace app {
struct AppContext;
}  // namespace app
namespace metadata {
// The dialog's window while it exists, else null.
HWND DialogWindow();
// After navigation: the dialog, when it exists, serves `ctx` and shows the new entry.
void FollowNavigation(app::AppContext& ctx);
// Writes the full text to "xq-meta-dump.txt" of the test dump folder (a BOM, then UTF-8);
// false when nothing was written.
bool WriteVerifyDump(app::AppContext& ctx);

// The texts of the dialog, CR LF line ends.
std::wstring HeaderText(app::AppContext& ctx);
std::wstring SummaryText(app::AppContext& ctx);
// Reads the dump of the current entry unless it is loaded; `Forget` makes the next read happen.
void LoadDump(app::AppContext& ctx);
void ForgetDump();
std::wstring FullText(app::AppContext& ctx, const std::wstring& filter);
// Whether the line holds the filter (already lower-cased and trimmed); an empty one matches.
bool LineMatches(const std::wstring& line, const std::wstring& lowerFilter);
void AppendFilteredSection(std::wstring& out, const wchar_t* title, const std::vector<std::wstring>& lines,
                           const std::wstring& lowerFilter);
// The filter as LineMatches takes it: lower-cased by the simple case map, blanks and tabs cut.
std::wstring LowerFilter(const std::wstring& filter);
}  // namespace metadata
