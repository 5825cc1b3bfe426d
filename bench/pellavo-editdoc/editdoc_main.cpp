// pellavo-editdoc [--times] [--quality N] [--new] [--copy SECONDS] IN OUT OP…: loads IN (a PAM, else through
// the editor's image writer) into one editor document, applies the OPs in order (a failed one
// is reported and the run goes on), writes the composed picture to OUT (a PAM for ".pam",
// else saved by the editor in the format of its extension: --quality for JPEG and WEBP, --new
// refusing a taken name; a failure prints "save failed err=N") and prints the document's
// state. --copy puts the composed picture on the clipboard from the editor's hidden host
// window and serves it that long ("copy ok=N ms=T"). --times adds each OP's time, the
// save's and the floor, the raster copied into a fresh buffer.
#include <QApplication>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/pellavo-editdoc/editdoc.h"
#include "editor/app/editor_args.h"
#include "editor/app/host_app.h"
#include "editor/base/editor_log.h"
#include "editor/base/editor_path.h"
#include "editor/document/clipboard_writer.h"
#include "editor/document/image_writer.h"
#include "platform/text/text.h"

namespace {

volatile std::uint8_t g_sink = 0;

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

int Usage() {
  std::fprintf(stderr, "usage: pellavo-editdoc [--times] [--quality N] [--new] [--copy SECONDS] IN OUT OP...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool times = false, failIfExists = false;
  int quality = 90;
  double copySeconds = -1;
  while (!args.empty() && args[0].rfind("--", 0) == 0) {
    if (args[0] == "--times") {
      times = true;
    } else if (args[0] == "--new") {
      failIfExists = true;
    } else if (args[0] == "--copy" && args.size() > 1) {
      copySeconds = std::atof(args[1].c_str());
      args.erase(args.begin());
    } else if (args[0] == "--quality" && args.size() > 1) {
      quality = std::atoi(args[1].c_str());
      args.erase(args.begin());
    } else {
      return Usage();
    }
    args.erase(args.begin());
  }
  if (args.size() < 2) return Usage();
  // Text needs the toolkit's fonts and the copy its hidden window; the tool shows no window.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  editorlog::Start();
  SBgraImage picture;
  std::string error;
  if (!editdoc::LoadPicture(args[0], picture, error)) {
    std::fprintf(stderr, "load failed: %s\n", error.c_str());
    editorlog::Close();
    return 1;
  }
  CEditorDocument doc;
  if (!doc.LoadFromPixels(std::move(picture), L"editdoc")) {
    std::fprintf(stderr, "load failed: invalid picture\n");
    editorlog::Close();
    return 1;
  }
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string name = args[i].substr(0, args[i].find(':'));
    const auto start = std::chrono::steady_clock::now();
    const bool ok = editdoc::ApplyOp(doc, args[i]);
    const double ms = Ms(start);
    if (!ok) std::printf("op %s failed\n", name.c_str());
    if (times) std::printf("time %s %.3f ms\n", name.c_str(), ms);
  }
  const std::shared_ptr<SBgraImage> out = doc.ToSharedImage();
  int rc = 0;
  const std::wstring outPath = plat::Utf8ToWide(args[1]);
  if (editorpath::LowerExtension(outPath) != L"pam") {
    const auto start = std::chrono::steady_clock::now();
    const bool saved = out && ImageWriter::SaveImage(*out, ImageWriter::FormatFromExtension(outPath), quality, outPath,
                                                     failIfExists, 0, 0);
    const double ms = Ms(start);
    if (!saved) {
      std::printf("save failed err=%u\n", ImageWriter::LastError());
      rc = 1;
    }
    if (times) std::printf("time save %.3f ms\n", ms);
  } else if (!out || !editdoc::WritePam(args[1], *out)) {
    std::fprintf(stderr, "write failed: %s\n", args[1].c_str());
    rc = 1;
  }
  if (copySeconds >= 0 && out) {
    CEditorHostApp host;
    if (!host.Create(nullptr, EditorArgs{})) {
      std::printf("copy ok=0 no host window\n");
      rc = 1;
    } else {
      std::wstring error;
      const auto start = std::chrono::steady_clock::now();
      const bool copied = ClipboardWriter::CopyImage(out, host.HostWindow(), &error);
      std::printf("copy ok=%d ms=%.3f\n", copied ? 1 : 0, Ms(start));
      std::fflush(stdout);
      if (!copied) rc = 1;
      const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(copySeconds);
      while (std::chrono::steady_clock::now() < until) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      host.Shutdown();
    }
  }
  if (times && doc.raster.Valid()) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> copy(doc.raster.pixels.size());
    std::memcpy(copy.data(), doc.raster.pixels.data(), copy.size());
    const double ms = Ms(start);
    g_sink = copy[copy.size() / 2];  // the copy is kept
    std::printf("time floor %.3f ms\n", ms);
  }
  std::printf("doc w=%d h=%d alpha=%d annotations=%zu undo=%zu redo=%zu next=%d floor=%d lost=%d\n", doc.raster.width,
              doc.raster.height, doc.raster.hasAlpha ? 1 : 0, doc.annotations.size(), doc.undo.size(), doc.redo.size(),
              doc.nextNumber, doc.numberFloor, doc.historyLost ? 1 : 0);
  editorlog::Close();
  return rc;
}
