#pragma once
// A cold start without root: the program, every shared library the loader binds for it,
// the toolkit plug-ins it loads and the picture are dropped from the page cache
// (posix_fadvise DONTNEED), so each comes from the disk again. Pages another live process
// maps stay, for every program alike.
#include <string>

namespace openfirstpaint {

void EvictFile(const std::string& path);
// Every regular file below the folder.
void EvictTree(const std::string& dir);
// The program and what `ldd` says it binds.
void EvictProgram(const std::string& program);

}  // namespace openfirstpaint
