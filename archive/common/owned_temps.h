#pragma once
// Temporaries a killed process leaves behind. Every process that makes one holds
// "VrellZipLib-<pid>.lock" in the private folder locked (flock) while it lives; copies in
// that folder are named "VrellZipLib-<pid>-…", and the staged outputs it writes beside their
// targets ("NAME.vzltmp-…") are noted in its record "VrellZipLib-<pid>-outputs" there while
// they are staged. The
// sweep removes what processes that are gone left: their copies, the outputs their records
// note (only while the name still is the noted file, by device and inode, so an output that
// took its final name is never touched), the records and the lock files.
#include <string>

namespace VrellZip {

// Takes this process's lock file (once; a forked child takes its own); false when the
// private folder or the lock cannot be had.
bool HoldOwnerLock(const std::string& folder);

// Creates "TARGET.vzltmp-<16 random hex digits>" beside the target (OS bytes), O_RDWR |
// O_CREAT | O_EXCL | O_NOFOLLOW, mode 0644, and notes it in this process's record; its
// descriptor (staged receives the name), or -1 with errno.
int CreateStagedOutput(const std::string& targetOs, std::string& staged);
// The staged output took its final name or was removed: it leaves the record.
void ForgetStagedOutput(const std::string& staged);

// Removes the leftovers of processes that are gone, then takes this process's lock; the
// number of files removed.
int SweepDeadOwners();

}  // namespace VrellZip
