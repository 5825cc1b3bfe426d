// batch_convert_bench [COUNT [FOLDER]] | --preview FILE | --lists: COUNT (500) generated 4000 × 3000 JPEGs converted to
// WebP q80 fitted inside 2000 × 1500 (half size) by the batch run with 8 workers, against
// `xargs -P 8` of ImageMagick's `convert -resize 50% -quality 80` and of `vips thumbnail` to
// the same size, medians of 3 runs each (goal: at most 0.5 × ImageMagick's time; the vips ratio
// is reported). Then the batch dialog's preview of a 10000 × 10000 JPEG, median of 3 (goal
// 300 ms) beside `djpeg -scale 1/8` of the same file, libjpeg's serial reduced decode, and the
// speed-up over it. With --preview only the preview of FILE is timed. With --lists the open dialog's queue
// of 10,000 files and its folder list of 100,000 entries are filled, medians of 3: the whole
// change (AddFiles, NavigateBrowse) and the list alone (RefreshFileList, FillBrowseList), each
// up to the widget painted with its first rows. The tools are imagemagick,
// libvips-tools and libjpeg-turbo-progs; a missing one is named and fails.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "bench/support/noisy_jpeg.h"
#include "bench/support/stats.h"
#include "platform/text/text.h"
#include "platform/window/dialog.h"
#include "platform/window/dialog_owner.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/batch_run.h"
#include "viewer/output/convert_dialog.h"

using app::AppContext;
using output::ConvertOptions;
using output::kDupOverwrite;
using output::kOutWebp;
using output::kResizeFitBoth;

namespace {

using benchsupport::Clock;

class NullSink : public output::convertdialog::BatchSink {
 public:
  void Append(const std::wstring&) override {}
  void Progress(int) override {}
};

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

bool Have(const char* tool, const char* package) {
  if (Shell(std::string("command -v ") + tool + " >/dev/null 2>&1")) return true;
  std::fprintf(stderr, "batch_convert: %s is missing (Debian package %s)\n", tool, package);
  return false;
}

void Write(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A fresh empty folder.
void Fresh(const std::string& dir) { Shell("rm -rf '" + dir + "' && mkdir -p '" + dir + "'"); }

double TimedShell(const std::string& command) {
  const auto t0 = Clock::now();
  if (!Shell(command)) return -1;
  return benchsupport::Ms(Clock::now() - t0);
}

int CountFiles(const std::string& dir, const char* ext) {
  const std::string cmd = "ls '" + dir + "' | grep -c '\\." + ext + "$'";
  FILE* p = popen(cmd.c_str(), "r");
  int n = 0;
  if (p) {
    if (std::fscanf(p, "%d", &n) != 1) n = 0;
    pclose(p);
  }
  return n;
}

// The preview of `path` on this thread, median of 3, beside djpeg's reduced decode of it.
bool TimePreview(const std::string& path) {
  std::vector<double> previewMs, djpegMs;
  for (int run = 0; run < 3; ++run) {
    output::convertdialog::ClearPreview();
    const auto t0 = Clock::now();
    output::convertdialog::UpdatePreview(nullptr, plat::Utf8ToWide(path));
    previewMs.push_back(benchsupport::Ms(Clock::now() - t0));
    if (!output::convertdialog::Preview().hasBitmap) {
      std::fprintf(stderr, "batch_convert: the preview did not decode\n");
      return false;
    }
    djpegMs.push_back(TimedShell("djpeg -scale 1/8 -outfile /dev/null '" + path + "'"));
  }
  const output::convertdialog::PreviewFacts p = output::convertdialog::Preview();
  const double pm = benchsupport::Median(previewMs);
  const double dm = benchsupport::Median(djpegMs);
  std::printf("preview %d x %d JPEG: %.0f ms median of 3 (goal <= 300), shown %d x %d%s; djpeg -scale 1/8 %.0f ms "
              "(%.1f x)\n",
              p.sourceWidth, p.sourceHeight, pm, p.bitmapWidth, p.bitmapHeight, pm <= 300 ? "" : "  MISSED", dm,
              pm > 0 ? dm / pm : 0.0);
  output::convertdialog::ClearPreview();
  return true;
}

// The widget of a dialog's control painted once, as a person's first look at it.
void PaintNow(HWND dialog, int id) {
  if (QWidget* w = plat::detail::WidgetOf(GetDlgItem(dialog, id))) (void)w->grab();
}

template <class Fn>
double TimedMs(Fn fn) {
  const auto t0 = Clock::now();
  fn();
  return benchsupport::Ms(Clock::now() - t0);
}

// The dialog's two long lists filled, inside the open dialog.
int TimeLists() {
  const std::string dir = "/tmp/pellavo-batch-lists";
  if (!Shell("rm -rf '" + dir + "' && mkdir -p '" + dir + "' && cd '" + dir +
             "' && seq -f 'f%06g.jpg' 1 100000 | xargs touch")) {
    std::fprintf(stderr, "batch_convert: the folder of 100,000 files could not be made\n");
    return 1;
  }
  std::vector<std::wstring> queued;
  for (int i = 1; i <= 10000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%06d.jpg", i);
    queued.push_back(plat::Utf8ToWide(dir + name));
  }
  std::vector<double> add, refresh, navigate, fill;
  bool shown = false;
  plat::SetDialogShownHook([&](HWND dialog) {
    if (shown || !GetDlgItem(dialog, output::convertdialog::kTabs)) return;
    shown = true;
    for (int run = 0; run < 3; ++run) {
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(output::convertdialog::kClearBtn, BN_CLICKED), 0);
      add.push_back(TimedMs([&] {
        output::convertdialog::AddFiles(dialog, queued);
        PaintNow(dialog, output::convertdialog::kFileList);
      }));
      refresh.push_back(TimedMs([&] {
        output::convertdialog::RefreshFileList(dialog);
        PaintNow(dialog, output::convertdialog::kFileList);
      }));
      navigate.push_back(TimedMs([&] {
        output::convertdialog::NavigateBrowse(dialog, L"/");
        output::convertdialog::NavigateBrowse(dialog, plat::Utf8ToWide(dir));
        PaintNow(dialog, output::convertdialog::kBrowseList);
      }));
      fill.push_back(TimedMs([&] {
        output::convertdialog::FillBrowseList(dialog);
        PaintNow(dialog, output::convertdialog::kBrowseList);
      }));
    }
    const int rows =
        static_cast<int>(SendDlgItemMessageW(dialog, output::convertdialog::kBrowseList, LVM_GETITEMCOUNT, 0, 0));
    const int queue =
        static_cast<int>(SendDlgItemMessageW(dialog, output::convertdialog::kFileList, LVM_GETITEMCOUNT, 0, 0));
    std::printf("lists, medians of 3 (first rows painted)\n");
    std::printf("  queue of %d: AddFiles %.1f ms, RefreshFileList %.1f ms\n", queue, benchsupport::Median(add),
                benchsupport::Median(refresh));
    std::printf("  folder of %d rows: NavigateBrowse %.1f ms, FillBrowseList %.1f ms\n", rows,
                benchsupport::Median(navigate), benchsupport::Median(fill));
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(output::convertdialog::kClearBtn, BN_CLICKED), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  AppContext ctx;
  output::convertdialog::Show(ctx, L"");
  plat::SetDialogShownHook(nullptr);
  Shell("rm -rf '" + dir + "'");
  return shown ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--lists") {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    static char name[] = "batch_convert_bench";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    foundation::Initialize();
    return TimeLists();
  }
  if (argc == 3 && std::string(argv[1]) == "--preview") {
    if (!Have("djpeg", "libjpeg-turbo-progs")) return 1;
    foundation::Initialize();
    return TimePreview(argv[2]) ? 0 : 1;
  }
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  const std::string root = argc > 2 ? argv[2] : "/tmp/pellavo-batch-bench";
  if (!Have("convert", "imagemagick") || !Have("vips", "libvips-tools") || !Have("djpeg", "libjpeg-turbo-progs")) return 1;
  foundation::Initialize();
  const std::string src = root + "/src", ours = root + "/ours", im = root + "/im", vips = root + "/vips";
  Fresh(src);
  std::vector<std::wstring> files;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/p%04d.jpg", i);
    Write(src + name, benchsupport::MakeNoisyJpeg(4000, 3000, 1000u + static_cast<unsigned>(i)));
    files.push_back(plat::Utf8ToWide(src + name));
  }
  ConvertOptions o;
  o.format = kOutWebp;
  o.quality = 80;
  o.resizeMode = kResizeFitBoth;
  o.width = 2000;
  o.height = 1500;
  o.outputLocation = 1;
  o.otherFolder = plat::Utf8ToWide(ours);
  o.duplicateMode = kDupOverwrite;
  std::vector<double> oursMs, imMs, vipsMs;
  for (int run = 0; run < 3; ++run) {
    Fresh(ours);
    output::convertdialog::BatchJob job;
    job.groups = output::convertdialog::BuildBatchGroups(files, o);
    job.options = o;
    job.files = count;
    job.workers = 8;
    NullSink sink;
    output::convertdialog::BatchRunning().store(true);
    const auto t0 = Clock::now();
    const output::convertdialog::BatchCounts c = output::convertdialog::BatchThreadMain(job, sink);
    oursMs.push_back(benchsupport::Ms(Clock::now() - t0));
    if (c.ok != count) {
      std::fprintf(stderr, "batch_convert: the batch run converted %d of %d\n", c.ok, count);
      return 1;
    }
    Fresh(im);
    imMs.push_back(TimedShell("cd '" + src + "' && ls *.jpg | xargs -P 8 -I{} sh -c 'convert \"$1\" -resize 50% -quality 80 "
                              "\"" + im + "/${1%.jpg}.webp\"' _ {}"));
    Fresh(vips);
    vipsMs.push_back(TimedShell("cd '" + src + "' && ls *.jpg | xargs -P 8 -I{} sh -c 'vips thumbnail \"$1\" "
                                "\"" + vips + "/${1%.jpg}.webp[Q=80]\" 2000 --height 1500' _ {}"));
    if (imMs.back() < 0 || vipsMs.back() < 0 || CountFiles(im, "webp") != count || CountFiles(vips, "webp") != count) {
      std::fprintf(stderr, "batch_convert: a tool failed\n");
      return 1;
    }
  }
  const double a = benchsupport::Median(oursMs), b = benchsupport::Median(imMs), v = benchsupport::Median(vipsMs);
  std::printf("batch %d x 12 MP -> WebP q80 half size, 8 workers, medians of 3\n", count);
  std::printf("  ours %.0f ms (%.1f ms/file)\n", a, a / count);
  std::printf("  ImageMagick xargs -P 8 %.0f ms  ratio %.2f (goal <= 0.50)%s\n", b, a / b, a / b <= 0.5 ? "" : "  MISSED");
  std::printf("  vips thumbnail xargs -P 8 %.0f ms  ratio %.2f\n", v, a / v);
  // The preview of a 100 MP picture on the UI thread.
  const std::string huge = root + "/huge.jpg";
  Write(huge, benchsupport::MakeNoisyJpeg(10000, 10000, 7));
  if (!Have("djpeg", "libjpeg-turbo-progs") || !TimePreview(huge)) return 1;
  Shell("rm -rf '" + root + "'");
  return 0;
}
