#pragma once
// Owner records of named temporary files. A temporary file that must have a name while it is
// written (a temporary sibling on a file system without unnamed files, a copy's ".xqcopy") is
// noted in its process's own record, <private runtime folder>/temps/<pid>-<random>, which the
// process holds locked (flock) for as long as it lives; a kill releases the lock with the
// process. The sweep removes what the records of dead processes noted and the records
// themselves. A noted file is removed only while its name still is that file (device and
// inode), so a temporary file that took its final name is never touched.
#include <string>

namespace plat {

// Notes the existing file `path` in this process's record; false when the record cannot be
// kept (no private runtime folder). A process made by fork gets a record of its own.
bool NoteTempFile(const std::wstring& path);

struct TempSweepStats {
  int records = 0;  // records of dead processes swept
  int removed = 0;  // temporary files removed
};
// Removes the noted files of every record whose owner is gone, and those records.
TempSweepStats SweepDeadTempFiles();

}  // namespace plat
