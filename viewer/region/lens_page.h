#pragma once
// The local page of the visual search: a small HTML file that carries the region as an embedded
// JPEG and, once the browser opens it, posts that image in a multipart form to the image search's
// upload page. The viewer itself makes no request. The page holds the user's picture: it lives in
// the user's own folders (0700), is created 0600 under a random name, and old pages are deleted.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace region::search {

// UTF-8 with '"', '&', '<' and '>' written as character references.
std::string HtmlEscapeUtf8(const std::wstring& text);
// The language id as the page names it: "en" unless it is made of letters, digits and '-' only
// (it goes into the page unescaped).
std::string PageLanguage(const std::wstring& id);
// Standard Base64 without line breaks.
std::string Base64(const std::uint8_t* data, std::size_t size);
// The whole page for the Base64 text of the JPEG, the page language and the two localised texts.
std::string LensPageText(const std::string& base64, const std::string& language, const std::wstring& searching,
                         const std::wstring& jsFail);

// The first folder "lens" that can be made (0700) in one of the program's folders, in order (the
// program's folder is made too); an empty one, or one where a file or another user's folder
// stands, is skipped. Empty when none works.
std::wstring LensFolderUnder(const std::vector<std::wstring>& appFolders);
// The page folder: $XDG_DATA_HOME/Pellavo/lens, else <private work folder>/lens.
std::wstring LensFolder();
// Writes a new page for the JPEG; false (nothing left behind) when it could not be written.
bool WriteLensPage(const std::vector<std::uint8_t>& jpeg, const std::wstring& language, std::wstring& pagePath);
// Deletes the page files of the folder ("xqlens-*.html", regular files or links, never
// followed); with graceSeconds > 0 only those last written at least that long before `now` (a
// file dated after `now` stays). Returns how many were deleted.
int PurgePagesIn(const std::wstring& folder, unsigned graceSeconds, std::time_t now);
// Deletes every page of the page folder.
int PurgeLensPages();
// Deletes the pages of the page folder written at least graceSeconds ago.
int PurgeExpiredLensPages(unsigned graceSeconds);

}  // namespace region::search
