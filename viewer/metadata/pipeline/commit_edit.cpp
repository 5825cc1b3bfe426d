// The commit of an in-place metadata edit, in its fixed order: time-only shortcut, new image,
// read-back verification, backup, safe write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text/text.h"
#include "viewer/metadata/backup/edit_backup.h"
#include "viewer/metadata/backup/safe_write.h"
#include "viewer/metadata/edit/container_patch.h"
#include "viewer/metadata/edit/verify_edit.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/pipeline/edit_pipeline.h"
#include "viewer/metadata/pipeline/kept_buffer.h"
#include "viewer/metadata/sideinfo/side_internal.h"

namespace metadata {

namespace {

// Only the last-write time of the file: the access time stays as it is.
int SetLastWriteOnly(const std::wstring& path, std::int64_t fileTime, const char** why) {
  const int fd = ::open(plat::PathToOs(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return *why = "settime-open-failed", 5;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = metadata::TimespecOf(fileTime);
  const bool set = ::futimens(fd, times) == 0;
  ::close(fd);
  if (!set) return *why = "settime-failed", 5;
  return *why = "time-only", 0;
}

}  // namespace

int CommitEdit(const std::wstring& path, const EditSource& source, EditPlan& plan, const std::int64_t* fileTime,
               const char* operation, const char** why) {
  const char* unused = "";
  if (!why) why = &unused;
  if (plan.IsEmpty()) {
    if (!fileTime) return *why = "no-change", 1;
    return SetLastWriteOnly(path, *fileTime, why);
  }
  static thread_local Bytes keptImage;
  Bytes image;
  const BufferLease lease(keptImage, image);
  if (const int code = ApplyPlan(plan, image, why)) return code;
  if (source.location.kind == ContainerKind::Png) RepairPngChecksums(source.location, plan, image);
  if (const int code = VerifyEditedImage(source, plan, image, why)) return code;
  // A file saved by another program since loading is refused before a backup of the stale
  // bytes is made; SafeWriteFile checks once more before the temporary file and at the replacement.
  if (source.identity.known) {
    const FileIdentity now = ReadFileIdentity(path);
    if (!now.known) return *why = "stat-failed", 5;
    if (now.device != source.identity.device || now.inode != source.identity.inode ||
        now.size != source.identity.size || now.mtimeSeconds != source.identity.mtimeSeconds ||
        now.mtimeNanoseconds != source.identity.mtimeNanoseconds)
      return *why = "changed-meanwhile", 5;
  }
  // A JPEG loaded up to its scan: the scan is copied from the loaded file itself.
  const FileRest rest = RestOf(source);
  BackupMade backup;
  if (BackupEnabled().load() && !WriteBackup(path, source.bytes, operation, why, &source.identity, &backup, &rest))
    return 5;
  const int code = SafeWriteFile(path, image, fileTime, why, &source.identity, &rest, &backup.owed);
  SettleBackup(backup, code == 0, source.bytes, &rest);
  return code;
}

}  // namespace metadata
