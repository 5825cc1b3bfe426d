// pellavo-metaedit MODE ARGS...
//   replace TEMP TARGET            replaces TARGET by TEMP keeping its side information
//   backups inventory|sweep|purge  the metadata-edit backup folder
// The diagnostic log ($XDG_DATA_HOME/Pellavo/perf.log) is written with PELLAVO_PERFLOG=1;
// the viewer's settings are loaded first (MetaEditBackup decides whether edits back up).
#include <cstdio>
#include <cstring>

#include "bench/pellavo-metaedit/modes.h"
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "viewer/metadata/exif_panel.h"

namespace {

const struct {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
} kModes[] = {
    {"replace", metaedittool::RunReplace, "replace TEMP TARGET"},
    {"backups", metaedittool::RunBackups, "backups inventory|sweep|purge"},
};

int Usage() {
  std::fprintf(stderr, "usage:\n");
  for (const auto& m : kModes) std::fprintf(stderr, "  pellavo-metaedit %s\n", m.usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  for (const auto& m : kModes) {
    if (std::strcmp(argv[1], m.name) != 0) continue;
    perf::BeginSession();
    vrellcore::Settings settings;
    settings.Load();
    metaedit::BackupEnabled().store(settings.values.MetaEditBackup);
    const int code = m.run(argc - 2, argv + 2);
    perf::EndSession();
    return code;
  }
  return Usage();
}
