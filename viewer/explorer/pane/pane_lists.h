#pragma once
// The explorer's remembered locations: favourites and recent folders (written through to the
// Explorer key at once), the in-memory back/forward history, the last folder saved two seconds
// after the location settles, and the small helpers the pane shares (byte sizes, files in the
// private work folder, short UTF-8 instruction files).
#include <cstdint>
#include <string>

namespace app {
struct AppContext;
}  // namespace app

namespace explorer {

inline constexpr int kMaxFavorites = 20;
inline constexpr int kMaxRecentFolders = 15;
inline constexpr int kMaxHistory = 50;
inline constexpr unsigned kLastFolderTimer = 152;
inline constexpr unsigned kLastFolderDelayMs = 2000;

// A REG_SZ of at most `maxChars` characters under the Explorer key; empty when missing, of
// another type or longer.
std::wstring ReadExplorerStringBounded(const wchar_t* valueName, size_t maxChars);

void SaveFavorites();
void SaveRecentFolders();
// Offers the default favourites once per profile (FavSeeded).
void SeedFavoritesOnce();
// Reads FavDir0..19 (then seeds) and RecentDir0..14 into the pane, keeping non-empty values in order.
void LoadLocationLists();
void AddRecentFolder(const std::wstring& path);
void PushHistory(const std::wstring& location);
// After navigation moved `loc`: recent folder, the deferred last folder, the tree, the chrome
// (left to the caller with `chromeLater`, which refreshes it once its own change is made).
void OnLocationChanged(app::AppContext& ctx, bool chromeLater = false);
// Drops the frame's cached chrome and refreshes it while the viewer is framed.
void RefreshFrameChrome();

// The user folders the pane asks for.
enum class KnownFolder { Documents, Downloads, Pictures, Profile };
std::wstring KnownFolderPath(KnownFolder folder);

// "5.0 MB": kilobytes without a fraction, megabytes with one digit, gigabytes with two; the
// point whatever the locale.
std::wstring FormatByteSize(std::uint64_t bytes);
// The private work folder (with its separator) followed by the name; empty when it is unknown.
std::wstring TempFilePath(const wchar_t* fileName);
// A short UTF-8 text file (at most 64 KiB, strict UTF-8), its byte-order mark and trailing
// line breaks and blanks removed; empty on failure, with the errno in *error (0 on success).
std::wstring ReadTextFileUtf8(const std::wstring& path, std::uint32_t* error);

}  // namespace explorer
