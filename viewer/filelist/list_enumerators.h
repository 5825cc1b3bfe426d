#pragma once
// Bodies of the enumeration thread, one per kind of source. Each receives the list, a
// copy of the source taken at start and the completion callback, catches every
// exception itself, calls onDone (unless cancelled) and then clears `enumerating`.
#include <string>

#include "viewer/filelist/file_list.h"

namespace vrellcore {

void RunFolderEnumeration(FileList& list, std::wstring source, FileList::DoneCallback onDone);
void RunArchiveEnumeration(FileList& list, std::wstring source, FileList::DoneCallback onDone);
void RunExplicitEnumeration(FileList& list, std::wstring source, FileList::DoneCallback onDone);

// Error kind of a folder that could not be opened, from its errno:
// 0 none, 1 access denied, 2 not found, 3 other.
std::uint32_t ClassifyFindError(int errnoValue);

}  // namespace vrellcore
