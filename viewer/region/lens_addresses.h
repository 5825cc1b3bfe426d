#pragma once
// The image search service's two addresses: the upload page the search page posts to (its path
// "/upload" and query "hl=" are added by the page) and the home page the clipboard fallback opens.
namespace region::search {
inline constexpr char kLensUploadBase[] = "https://lens.google.com";
inline constexpr wchar_t kLensHomePage[] = L"https://lens.google.com/";
}  // namespace region::search
