// fileop_bench [FILES] [MB]: FILES files (1,000) of MB in all (1,024) in a work folder, then
//   - copied into a second folder through the file-operation worker, and by cp -r;
//   - moved back through the worker (a copy's folder onto an empty one), and by mv.
// Prints one line per run with its milliseconds and the ratios (goals <= 1.2).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/file_op_notify.h"
#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/commands/file_op_worker.h"

namespace {

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

std::vector<std::wstring> MakeFiles(const std::string& dir, int n, std::size_t each) {
  mkdir(dir.c_str(), 0700);
  std::vector<char> buf(each);
  for (std::size_t i = 0; i < each; ++i) buf[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::vector<std::wstring> out;
  for (int i = 0; i < n; ++i) {
    const std::string p = dir + "/f" + std::to_string(i) + ".bin";
    const int fd = open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    buf[0] = static_cast<char>(i);
    if (fd < 0 || write(fd, buf.data(), buf.size()) != static_cast<ssize_t>(buf.size())) std::exit(1);
    close(fd);
    out.push_back(plat::PathFromOs(p));
  }
  return out;
}

double RunWorker(HWND notify, int kind, const std::vector<std::wstring>& sources, const std::string& to, int* ok) {
  commands::Request r;
  r.kind = kind;
  r.sources = sources;
  r.targetFolder = plat::PathFromOs(to);
  const auto start = std::chrono::steady_clock::now();
  if (!commands::Worker::Instance().Submit(std::move(r))) return -1;
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  const double ms = Ms(start);
  auto res = commands::Worker::Instance().TakeResult();
  *ok = res ? res->ok : 0;
  return ms;
}

double Shell(const std::string& cmd) {
  std::system("sync");
  const auto start = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  std::system("sync");
  return Ms(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
  const std::size_t mb = argc > 2 ? static_cast<std::size_t>(std::atoll(argv[2])) : 1024;
  plat::InitializeUi(argc, argv);
  const std::string base = plat::PathToOs(plat::PrivateRuntimeDir());
  std::string root = (base.empty() ? std::string("/tmp") : base) + "/fileop-bench-XXXXXX";
  if (!mkdtemp(root.data())) return 1;
  const std::size_t each = mb * 1024 * 1024 / static_cast<std::size_t>(n);
  const std::vector<std::wstring> files = MakeFiles(root + "/src", n, each);
  mkdir((root + "/dst").c_str(), 0700);
  mkdir((root + "/back").c_str(), 0700);

  HWND notify = benchsupport::CreateFileOpNotifyWindow(L"FileOpBench");

  std::system("sync");
  int ok = 0;
  // Both copies are timed up to a sync afterwards, so the kernel's write-back counts alike.
  const auto copyStart = std::chrono::steady_clock::now();
  RunWorker(notify, 1, files, root + "/dst", &ok);
  std::system("sync");
  const double copyMs = Ms(copyStart);
  const int copied = ok;
  const double cpMs = Shell("cp -r '" + root + "/src' '" + root + "/cp'");

  std::vector<std::wstring> moved;
  for (int i = 0; i < n; ++i) moved.push_back(plat::PathFromOs(root + "/dst/f" + std::to_string(i) + ".bin"));
  const double moveMs = RunWorker(notify, 2, moved, root + "/back", &ok);
  const int movedOk = ok;
  const double mvMs = Shell("mv '" + root + "/cp' '" + root + "/mv'");
  // mv of a folder is one rename; moving the files one by one is what the worker does.
  const double mvEachMs = Shell("mkdir '" + root + "/mv2' && mv '" + root + "/mv/'* '" + root + "/mv2/'");

  std::printf("files=%d bytes=%zu\n", n, each * static_cast<std::size_t>(n));
  std::printf("worker copy ms=%.0f ok=%d   cp -r ms=%.0f   ratio=%.2f\n", copyMs, copied, cpMs, cpMs > 0 ? copyMs / cpMs : 0);
  std::printf("worker move ms=%.0f ok=%d   mv ms=%.0f (folder) %.0f (files)   ratio=%.2f\n", moveMs, movedOk, mvMs,
              mvEachMs, mvEachMs > 0 ? moveMs / mvEachMs : 0);
  commands::Worker::Instance().Stop(3000);
  std::system(("rm -rf '" + root + "'").c_str());
  return 0;
}
