#pragma once
// What a replacement carries over from the file it replaces: mode, owner and group (as far as
// this process may set them) and every extended attribute, the access and default ACLs among
// them.
#include <sys/stat.h>

#include <string>

namespace ImageWriter {

// Copies the side information of the file `from` (whose status is st) onto the open file fd.
// Steps the process may not take are left out; nothing here fails the save.
void CopySideInfo(const std::string& from, const struct stat& st, int fd);

}  // namespace ImageWriter
