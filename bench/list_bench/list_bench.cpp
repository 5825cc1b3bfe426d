// list_bench [COUNT] [FOLDER]
//
// Lists a folder of COUNT (default 100000) image files with the viewer's file list
// (scan, filter, natural sort, anchor, publish) and with
//   find FOLDER -maxdepth 1 -printf '%s %f\n' | sort -V
// and prints both times and their ratio. Both run once warm-up, then best of three.
// Without FOLDER a temporary one is generated and removed afterwards.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "viewer/filelist/file_list.h"

namespace {

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double ListOnce(const std::string& folder, size_t* count) {
  filelist::FileList list;
  list.SetFolderSource(plat::PathFromOs(folder) + L"/.", filelist::Recurse::Off);
  std::promise<void> done;
  const auto t0 = std::chrono::steady_clock::now();
  list.StartEnumeration([&] { done.set_value(); });
  done.get_future().wait();
  const auto t1 = std::chrono::steady_clock::now();
  list.JoinThreads();
  *count = list.Count();
  return Ms(t0, t1);
}

double FindOnce(const std::string& folder) {
  const std::string cmd = "find '" + folder + "' -maxdepth 1 -printf '%s %f\\n' | sort -V > /dev/null";
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system(cmd.c_str());
  const auto t1 = std::chrono::steady_clock::now();
  if (rc != 0) std::fprintf(stderr, "find | sort -V failed (%d)\n", rc);
  return Ms(t0, t1);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  std::string folder = argc > 2 ? argv[2] : "";
  bool generated = false;
  if (folder.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/pellavo-list-bench-XXXXXX";
    if (!mkdtemp(templ.data())) {
      std::perror("mkdtemp");
      return 1;
    }
    folder = templ;
    generated = true;
    // Camera-style and numbered names in mixed case and extensions, created in shuffled order.
    const char* exts[] = {"jpg", "JPG", "png", "webp", "CR2", "heic"};
    std::vector<size_t> order(n);
    for (size_t k = 0; k < n; ++k) order[k] = k;
    std::shuffle(order.begin(), order.end(), std::mt19937(12345));
    for (size_t k : order) {
      char name[64];
      std::snprintf(name, sizeof name, "%s%zu.%s", (k % 3) ? "img" : "IMG_", k, exts[k % 6]);
      const int fd = ::open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (fd < 0) {
        std::perror("create");
        return 1;
      }
      ::close(fd);
    }
  }
  size_t listed = 0;
  ListOnce(folder, &listed);
  FindOnce(folder);
  double listBest = 1e300, findBest = 1e300;
  for (int r = 0; r < 3; ++r) {
    listBest = std::min(listBest, ListOnce(folder, &listed));
    findBest = std::min(findBest, FindOnce(folder));
  }
  std::printf("files=%zu listed=%zu\n", n, listed);
  std::printf("FileList folder enumeration: %.1f ms\n", listBest);
  std::printf("find -maxdepth 1 -printf | sort -V: %.1f ms\n", findBest);
  std::printf("ratio (FileList / find|sort): %.2f\n", listBest / findBest);
  if (generated) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  return 0;
}
