/*
 * Takes a volume from Create through Write and Close to a rename, with fd_ and temp_ recording
 * what still has to be closed or removed. WriteWholeFile does the same job in one call for content
 * already in memory, through a StagedFile.
 */
#include "archive/vip/vip_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>

#include "archive/common/helpers.h"
#include "archive/common/owned_temps.h"
#include "archive/common/staged_file.h"
#include "archive/common/text.h"

namespace VrellZip {

VipVolumeFile::~VipVolumeFile() {
  if (!committed_) Abandon();
}

bool VipVolumeFile::Create(const std::wstring& target) {
  // Lets one object serve several targets: an uncommitted temporary file is removed, while a
  // committed one has left temp_ empty and stays.
  Abandon();
  target_ = target;
  committed_ = false;
  const std::string os = PathToOs(target);
  fd_ = CreateStagedOutput(os, temp_);
  return fd_ >= 0;
}

bool VipVolumeFile::Write(const void* data, size_t size) { return WriteAllToFd(fd_, data, size); }

bool VipVolumeFile::Close() {
  if (fd_ < 0) return true;
  const bool ok = ::close(fd_) == 0;
  // Reset even when close fails, since the number may already belong to another file.
  fd_ = -1;
  return ok;
}

bool VipVolumeFile::Commit() { return CommitAs(target_); }

bool VipVolumeFile::CommitAs(const std::wstring& target) {
  // Closing first lets a late write error stop the rename. On failure temp_ is kept, so the
  // destructor still removes the file.
  if (!Close() || temp_.empty()) return false;
  if (::rename(temp_.c_str(), PathToOs(target).c_str()) != 0) return false;
  ForgetStagedOutput(temp_);
  target_ = target;
  committed_ = true;
  temp_.clear();
  return true;
}

void VipVolumeFile::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    ForgetStagedOutput(temp_);
  }
  temp_.clear();
}

bool WriteWholeFile(const std::wstring& target, const uint8_t* data, size_t size, uint64_t modified, int* error) {
  *error = 0;
  struct stat st {};
  // lstat examines the link itself, where stat would follow it. A target that does not exist
  // passes.
  if (::lstat(PathToOs(target).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    *error = ELOOP;
    return false;
  }
  StagedFile f;
  bool ok = f.Begin(FolderOf(target), LeafOf(target));
  for (size_t at = 0; ok && at < size;) {
    const size_t piece = std::min<size_t>(size - at, 0x100000);
    ok = f.Write(data + at, piece);
    at += piece;
  }
  ok = ok && f.Commit(modified);
  // EIO stands in when no errno was recorded, so a failure never reports 0.
  if (!ok) *error = f.error != 0 ? f.error : EIO;
  return ok;
}

}  // namespace VrellZip
