#pragma once
// playlist.db: named playlists with ordered items. Opens itself on first use and stays
// open for the process. Any thread; one mutex; every multi-step change is one transaction.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace foundation::playlistdb {

struct Playlist {
  std::wstring name;
  std::vector<std::wstring> items;
};

// The first call of the process opens the store; later calls do nothing.
void EnsureOpen();
bool IsOpen();
std::vector<Playlist> LoadAll();
// The name actually created ("Name (2)" when taken), empty on failure.
std::wstring Create(const std::wstring& name);
bool Delete(const std::wstring& name);
std::wstring Rename(const std::wstring& oldName, const std::wstring& newName);
// Items added (paths already in the playlist, and repeats, are skipped); -1 on failure.
int AddItems(const std::wstring& name, const std::vector<std::wstring>& paths);
bool RemoveItemAt(const std::wstring& name, std::int64_t index, const std::wstring* expectedPath);
// Removes every item whose path is one of `paths` (exact strings) in one transaction; the
// items removed, -1 on failure (and nothing changed).
int RemovePaths(const std::wstring& name, const std::vector<std::wstring>& paths);
// The same removal, and `left` set to the items the playlist holds afterwards, in order, read in
// the same pass: the items removed; 0 when no item matched (`left` then holds every item) or
// the store has no such playlist (`left` empty); -1 on failure (nothing changed, `left`
// untouched). `known` is the playlist as the caller last read it (any list will do): a row
// that holds the known item at its place is taken from there instead of being converted. When
// items were removed, those strings are moved out of `known` (which the caller then replaces
// with `left`); on 0 or -1 `known` is untouched.
int RemovePathsAndRead(const std::wstring& name, const std::vector<std::wstring>& paths,
                       std::vector<std::wstring>& known, std::vector<std::wstring>& left);
bool Reorder(const std::wstring& name, size_t from, size_t to, const std::wstring* expectedPath);

// Tests: closes the store so that the next call opens it again.
void CloseForTesting();

}  // namespace foundation::playlistdb
