// pellavo-metaedit MODE ARGS...
//
//   locate FILE               where the file's EXIF block and XMP lie:
//                             "kind=K exif=0|1 tiff=OFF+LEN xmp=N code=C word=W"
//   settag IN OUT SETTING...
//                             sets tags as the in-place edits do and writes the verified image to
//                             OUT (created new, never over a file); IN is only read. SETTING is
//                             IFD.TAG=TYPE:VALUE with IFD 0, exif or gps, TAG decimal or 0x..,
//                             TYPE ascii (NUL added), byte, short, long, rational (n/d), undef
//                             (hex); numbers comma-separated. Prints "code=C word=W size=A->B".
//   settag --in-place FILE SETTING...
//                             the same tags through the edit pipeline over FILE itself (verified,
//                             backed up, replaced keeping its side information; log line
//                             "settag <code word> (<word>) FILE"). Prints "code=C word=W FILE".
//   replace TEMP TARGET       replaces TARGET by TEMP keeping its side information
//   backups inventory|sweep|purge
//                             the metadata-edit backup folder
//   setdate FILE... 'YYYY:MM:DD HH:MM:SS' [--filetime]
//                             the date edit (with --filetime also the last-write time)
//   setdims FILE W H          the size tags the file holds set to W x H
//   setgps FILE LAT LON       the GPS position (decimal degrees, south and west negative)
//   removegps FILE            GPS data removed from EXIF (in place, same size) and XMP
//                             (these four print "code=C word=W FILE" per file)
//   gpsstate FILE             "position=0|1 gps=0|1 lat=D lon=D FILE": what the location
//                             dialog shows first
//   rating FILE N [--label T] the star rating (0..5, -1 keeps it) and label in FILE's XMP
//                             sidecar: "code=C word=W FILE"
//   transplant SRC TARGET [--keep-gps] [--software T]
//                             SRC's EXIF captured as for the editor and put into the JPEG
//                             TARGET: "code=C word=W TARGET" (a refused capture: code 2 and
//                             the capture's word)
//
// The diagnostic log ($XDG_DATA_HOME/Pellavo/perf.log) is written with PELLAVO_PERFLOG=1; the
// viewer's settings are loaded first (MetaEditBackup decides whether edits back up).
// Exit status: 0 done (for settag also "no change"), 1 failed, 2 usage.
#include <cstdio>
#include <cstring>

#include "bench/pellavo-metaedit/modes.h"
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "viewer/metadata/exif_panel.h"

namespace {

struct Mode {
  const char* name;
  int (*run)(int argc, char** argv);
};

constexpr Mode kModes[] = {
    {"locate", metaedit_tool::ModeLocate},
    {"settag", metaedit_tool::ModeSettag},
    {"replace", metaedit_tool::ModeReplace},
    {"backups", metaedit_tool::ModeBackups},
    {"setdate", metaedit_tool::ModeSetdate},
    {"setdims", metaedit_tool::ModeSetdims},
    {"setgps", metaedit_tool::ModeSetgps},
    {"removegps", metaedit_tool::ModeRemovegps},
    {"gpsstate", metaedit_tool::ModeGpsstate},
    {"rating", metaedit_tool::ModeRating},
    {"transplant", metaedit_tool::ModeTransplant},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2) {
    for (const Mode& m : kModes) {
      if (std::strcmp(argv[1], m.name) != 0) continue;
      perf::BeginSession();
      vrellcore::Settings settings;
      settings.Load();
      metadata::BackupEnabled().store(settings.values.MetaEditBackup);
      const int code = m.run(argc - 2, argv + 2);
      perf::EndSession();
      return code;
    }
  }
  std::fprintf(stderr, "usage: pellavo-metaedit MODE ARGS... (modes:");
  for (const Mode& m : kModes) std::fprintf(stderr, " %s", m.name);
  std::fprintf(stderr, ")\n");
  return 2;
}
