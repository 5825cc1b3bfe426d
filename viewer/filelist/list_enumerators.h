#pragma once
// Bodies of the enumeration thread, one per kind of source. Each receives the list, a
// copy of the source taken at start and the completion callback, catches every
// exception itself, calls onDone (unless cancelled) and then clears `enumerating`.
#include <string>
#include <vector>

#include "viewer/filelist/file_list.h"
#include "viewer/filelist/sort_types.h"

namespace filelist {

void RunFolderEnumeration(FileList& list, std::wstring source, FileList::DoneCallback onDone);
void RunArchiveEnumeration(FileList& list, std::wstring source, FileList::DoneCallback onDone);
void RunExplicitEnumeration(FileList& list, std::wstring source, FileList::DoneCallback onDone);

// Several paths opened at once (UI thread): folders scanned (their subfolders too when
// `recurse`), archives listed without prompting, other files kept when they are images;
// duplicates dropped, then sorted like one list. Blocks until every argument is scanned.
std::vector<std::wstring> ExpandOpenArguments(const std::vector<std::wstring>& args, bool recurse, int sortType,
                                              bool reverse);

// The files of a shell folder (search results and the like), sorted in place.
struct ShellListEntry {
  std::wstring path;
  std::uint64_t size = 0;
};
void SortShellList(std::vector<ShellListEntry>& entries, int sortType, bool reverse, const CancelQuery& cancel);

// Error kind of a folder that could not be opened, from its errno.
FolderEnumError ClassifyFindError(int errnoValue);

}  // namespace filelist
