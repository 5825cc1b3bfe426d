// backups inventory|sweep|purge: the backup folder's inventory ("files=F gps=G bytes=B"), its
// expiry sweep ("removed=N") and its purge ("deleted=D failed=F").
#include <cstdio>
#include <cstring>

#include "bench/pellavo-metaedit/modes.h"
#include "viewer/metadata/backup/edit_backup.h"

namespace metaedit_tool {

int ModeBackups(int argc, char** argv) {
  if (argc == 1 && !std::strcmp(argv[0], "inventory")) {
    const metadata::BackupInventory inv = metadata::InventoryBackups();
    std::printf("files=%d gps=%d bytes=%llu\n", inv.files, inv.gps, static_cast<unsigned long long>(inv.bytes));
    return 0;
  }
  if (argc == 1 && !std::strcmp(argv[0], "sweep")) {
    std::printf("removed=%d\n", metadata::SweepExpiredBackups());
    return 0;
  }
  if (argc == 1 && !std::strcmp(argv[0], "purge")) {
    const metadata::PurgeResult r = metadata::PurgeBackupsNow();
    std::printf("deleted=%d failed=%d\n", r.deleted, r.failed);
    return r.failed ? 1 : 0;
  }
  std::fprintf(stderr, "usage: pellavo-metaedit backups inventory|sweep|purge\n");
  return 2;
}

}  // namespace metaedit_tool
