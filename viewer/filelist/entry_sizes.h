#pragma once
// The sizes of a folder's candidate entries, read relative to the folder's descriptor. A
// large folder is shared among a few threads: the reads are independent system calls whose
// cost is the kernel's lookup of each name, so they scale with the cores that run them.
#include <cstdint>
#include <string>
#include <vector>

namespace filelist {

class FileList;

struct SizeCandidate {
  std::uint32_t nameOffset = 0;  // into the names buffer, NUL-terminated there
  std::uint32_t nameLength = 0;
  bool link = false;             // a link: its target's size, or 0 when it dangles
  bool haveSize = false;         // the size is already known
  bool keep = true;              // false after the read when the entry is to be dropped
  std::uint64_t size = 0;
};

// Fills size and keep of every candidate: a link to a regular file takes its target's size,
// a link to anything else is dropped, a dangling link keeps size 0; any other entry whose
// size cannot be read (gone meanwhile) is dropped. Stops early when the list is cancelled.
void ReadEntrySizes(FileList& list, int folderFd, const std::string& names, std::vector<SizeCandidate>& candidates);

}  // namespace filelist
