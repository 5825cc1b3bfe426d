// album_bench [FOLDER]: best of 3 for each pair, the same inputs for both sides.
// - the album copy of a 200 MB file (O_EXCL target, kernel copy, flush) against cp;
// - the album move across folders of one file system (rename without replacing) against mv;
// - the free-name search with IMG_1.jpg and IMG_1_2 ... IMG_1_500 taken against a stat loop.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/fs/file_api.h"
#include "platform/text/text.h"
#include "viewer/commands/album.h"

namespace {

// Compares copy, move and free-name search with a peer for each, inside a scratch folder that is
// built at the start and deleted at the end. Best takes the times: an untimed prepare step
// restores the starting state, then the measured step runs, and the shortest round counts. Report
// turns each pair into a ratio and a verdict, and the exit code is 0 only when the three verdicts
// are good.
double Now() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A failed prepare or run gives up the whole measurement with -1, which Report then rejects. An
// empty prepare is skipped.
double Best(const std::function<bool()>& prepare, const std::function<bool()>& run, int rounds = 3) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    if (prepare && !prepare()) return -1;
    const double t0 = Now();
    if (!run()) return -1;
    best = std::min(best, Now() - t0);
  }
  return best;
}

// Both times must be positive, so the -1 of a failed measurement cannot pass as a small ratio. For
// example, 105 ms against 100 ms is 1.05 and passes a limit of 1.1.
bool Report(const char* name, double ours, double peer, double limit) {
  const bool ok = ours > 0 && peer > 0 && ours / peer <= limit;
  std::printf("%-8s ours=%.1fms peer=%.1fms ratio=%.2f limit=%.2f %s\n", name, ours, peer, ours / peer, limit,
              ok ? "ok" : "SLOW");
  return ok;
}

bool Sh(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

}  // namespace

int main(int argc, char** argv) {
  const std::string root = argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / "pellavo-album-bench").string();
  // A folder named on the command line is the scratch folder itself: whatever it holds is deleted
  // here.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "/src");
  std::filesystem::create_directories(root + "/album");
  const std::string big = root + "/src/big.bin";
  {
    std::ofstream f(big, std::ios::binary);
    // 200 blocks of 1 MiB make 209715200 bytes. The pattern runs through every byte value,
    // starting 7, 138, so the file is not a run of zeros.
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    for (int i = 0; i < 200; ++i) f.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  const std::string target = root + "/album/big.bin";
  const std::wstring wbig = plat::Utf8ToWide(big), wtarget = plat::Utf8ToWide(target);
  // The TRUE passed to CopyFileW makes it fail on an existing target, so each round must start
  // without one. A missing file is no error here.
  auto clear = [&] {
    std::filesystem::remove(target);
    return true;
  };
  const double copyOurs = Best(clear, [&] { return CopyFileW(wbig.c_str(), wtarget.c_str(), TRUE) != 0; });
  // The sync makes the peer pay for flushing too; its time also includes starting a shell.
  const double copyPeer = Best(clear, [&] { return Sh("cp '" + big + "' '" + target + "' && sync -f '" + target + "'"); });

  // The first call finds the target left by the copy test and renames it over the source, which
  // has the same bytes. Later calls undo the move of the round before.
  auto back = [&] {
    if (std::filesystem::exists(target)) std::filesystem::rename(target, big);
    return true;
  };
  const double moveOurs =
      Best(back, [&] { return MoveFileExW(wbig.c_str(), wtarget.c_str(), MOVEFILE_COPY_ALLOWED) != 0; }, 5);
  const double movePeer = Best(back, [&] { return Sh("mv -n '" + big + "' '" + target + "'"); }, 5);
  back();

  const std::string names = root + "/names";
  std::filesystem::create_directories(names);
  std::ofstream(names + "/IMG_1.jpg").put('x');
  for (int i = 2; i <= 500; ++i) std::ofstream(names + "/IMG_1_" + std::to_string(i) + ".jpg").put('x');
  const std::wstring wnames = plat::Utf8ToWide(names);
  std::wstring found;
  const double searchOurs = Best(nullptr, [&] {
    for (int k = 0; k < 20; ++k)
      found = commands::PlaceUnderFreeAlbumName(wnames, L"IMG_1.jpg", [](const std::wstring&) -> DWORD { return 0; },
                                                nullptr, nullptr);
    return !found.empty();
  });
  const double searchPeer = Best(nullptr, [&] {
    std::string free;
    for (int k = 0; k < 20; ++k) {
      struct stat st{};
      std::string c = names + "/IMG_1.jpg";
      // Names up to IMG_1_500.jpg are taken, so this loop makes 501 lstat calls and ends at
      // IMG_1_501.jpg. Both sides repeat the search 20 times per round.
      for (int n = 2; lstat(c.c_str(), &st) == 0; ++n) c = names + "/IMG_1_" + std::to_string(n) + ".jpg";
      free = c;
    }
    return !free.empty();
  });
  bool ok = Report("copy", copyOurs, copyPeer, 1.1);
  // Report stands before && so that its line is printed even after an earlier comparison failed.
  ok = Report("move", moveOurs, movePeer, 1.1) && ok;
  ok = Report("names", searchOurs, searchPeer, 1.2) && ok;
  std::printf("free name %s\n", plat::WideToUtf8(found).c_str());
  std::filesystem::remove_all(root);
  return ok ? 0 : 1;
}
