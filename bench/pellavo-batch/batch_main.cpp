// pellavo-batch [pellavo-convert's options] [--rename TEMPLATE START | --replace FIND WITH] FILES…
// Without --rename/--replace: the batch conversion of FILES, its "batch start …" line, one log
// line per file, the stop line after SIGINT and the summary, then "batch done …". With them:
// the rename's plan and moves. stdout is the log pane; exit 0 when nothing failed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/pellavo-convert/convert_args.h"
#include "core/archive/archive_pool.h"
#include "core/decode/source.h"
#include "platform/text/text.h"
#include "viewer/engine/archive_pool_access.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/batch_rename.h"
#include "viewer/output/batch_run.h"

using output::ConvertOptions;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: pellavo-batch [pellavo-convert's options] [--rename TEMPLATE START | --replace FIND WITH]"
               " FILES...\n");
  return 2;
}

void PrintLine(const std::wstring& text) {
  std::wstring line = text;
  for (std::size_t at; (at = line.find(L"\r\n")) != std::wstring::npos;) line.erase(at, 1);
  std::printf("%s\n", plat::WideToUtf8(line).c_str());
  std::fflush(stdout);
}

class StdoutSink : public output::convertdialog::BatchSink {
 public:
  void Append(const std::wstring& text) override { PrintLine(text); }
  void Progress(int) override {}
};

extern "C" void OnInterrupt(int) { output::convertdialog::BatchStopFlag().store(true); }

}  // namespace

int main(int argc, char** argv) {
  foundation::Initialize();
  ConvertOptions o;
  output::convertdialog::RenameOptions rename;
  bool renaming = false;
  std::vector<std::wstring> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--rename" || a == "--replace") && i + 2 < argc) {
      renaming = true;
      rename.replaceMode = a == "--replace";
      if (rename.replaceMode) {
        rename.findText = plat::Utf8ToWide(argv[i + 1]);
        rename.replaceText = plat::Utf8ToWide(argv[i + 2]);
      } else {
        rename.templateText = plat::Utf8ToWide(argv[i + 1]);
        // The dialog's edit holds an unsigned number; one past the signed range is clamped.
        const unsigned long long start = std::strtoull(argv[i + 2], nullptr, 10);
        rename.startNumber = start > 0x7FFFFFFF ? 0x7FFFFFFF : int(start);
      }
      i += 2;
      continue;
    }
    if (a.rfind("--", 0) == 0) {
      if (convertargs::ParseOption(argc, argv, i, o) != 1) return Usage();
      continue;
    }
    files.push_back(plat::Utf8ToWide(a));
  }
  if (renaming) {
    const auto result = output::convertdialog::RunRenameOnQueue(files, rename, PrintLine);
    return result.failed == 0 && result.clashes.empty() ? 0 : 1;
  }
  vrellarc::ArchivePool pool(2);
  engine::PooledArchiveAccess access(pool);
  vrellcore::ArchiveSource archives{&access, nullptr};
  vrellcore::RegisterEngineArchiveSource(&archives);
  std::signal(SIGINT, OnInterrupt);
  StdoutSink sink;
  output::convertdialog::BatchJob job;
  if (!output::convertdialog::PrepareBatch(files, o, sink, job)) return 1;
  std::printf("batch start files=%d groups=%zu workers=%d\n", job.files, job.groups.size(), job.workers);
  std::fflush(stdout);
  const auto counts = output::convertdialog::BatchThreadMain(job, sink);
  std::printf("batch done ok=%d fail=%d of %d\n", counts.ok, counts.fail, job.files);
  vrellcore::UnregisterEngineArchiveSource(&archives);
  return counts.fail == 0 ? 0 : 1;
}
