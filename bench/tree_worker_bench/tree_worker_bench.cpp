// tree_worker_bench [--keep]
//
// The tree worker's jobs against the floor of what they do, in one run:
//   FolderTiles of 5,000 folders, 1,000 archives and 20,000 other files, and Children of 5,000
//   folders, against getdents64 and a natural sort (budget 1.5x);
//   ShellItems of 10,000 images against getdents64, statx of each image and the list's sort
//   (final 1.5x; partial 200 ms + 1.5x the floor's time to its 300th image);
//   TileProbe of a file with a cached freedesktop thumbnail against libpng's decode of that PNG
//   (1.3x), and of a 24-megapixel JPEG against `vipsthumbnail -s 256` (1.2x, libvips-tools);
//   Stop while the worker sits in a stalled folder (the test hook), which must not wait.
// Each time is the median of five runs. The fixtures live in a private temporary folder,
// removed at the end unless --keep.
#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <openssl/evp.h>

#include "bench/support/noisy_jpeg.h"
#include "bench/support/stats.h"
#include "core/archive/archive_types.h"
#include "core/base/extensions.h"
#include "platform/text/text.h"
#include "viewer/filelist/list_enumerators.h"
#include "viewer/filelist/siblings.h"
#include "viewer/shellitems/tree_worker.h"

using shellitems::BrowserTreeWorker;
using shellitems::TreeWorkerResult;

namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;

int g_failures = 0;

void Row(const char* name, double ours, double floor, double budget, double slack = 0) {
  const bool ok = ours <= floor * budget + slack;
  if (!ok) ++g_failures;
  std::printf("%-34s ours %9.2f ms  floor %9.2f ms  ratio %5.2f  budget %.1fx%s  %s\n", name, ours, floor,
              floor > 0 ? ours / floor : 0.0, budget, slack > 0 ? " + slack" : "", ok ? "PASS" : "FAIL");
}

void Touch(const std::string& p) { ::close(::open(p.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644)); }

// Every entry of a folder by getdents64, with its type.
template <class F>
void Getdents(const std::string& folder, F&& visit) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  std::vector<char> buf(256 * 1024);
  for (;;) {
    const long n = ::syscall(SYS_getdents64, fd, buf.data(), buf.size());
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      struct D {
        unsigned long long ino;
        long long off;
        unsigned short reclen;
        unsigned char type;
        char name[1];
      };
      const D* d = reinterpret_cast<const D*>(buf.data() + off);
      off += d->reclen;
      if (d->name[0] == '.' && (!d->name[1] || (d->name[1] == '.' && !d->name[2]))) continue;
      visit(d->name, d->type);
    }
  }
  ::close(fd);
}

// One worker for the whole run, started before anything is timed.
BrowserTreeWorker& Worker() {
  static BrowserTreeWorker* w = [] {
    auto* worker = new BrowserTreeWorker;
    worker->Start(nullptr, false);
    return worker;
  }();
  return *w;
}

double TimeJob(int kind, const std::wstring& path, double* partialMs = nullptr) {
  static std::uint64_t token = 0;
  BrowserTreeWorker& w = Worker();
  const std::uint64_t t = ++token;
  PIDLIST_ABSOLUTE p = nullptr;
  if (kind == shellitems::TreeJobKind::Children) SHParseDisplayName(path.c_str(), nullptr, &p, 0, nullptr);
  const auto start = Clock::now();
  if (kind == shellitems::TreeJobKind::ShellItems)
    w.RequestShellItems(t, path, 0, false);
  else if (kind == shellitems::TreeJobKind::CheckPaths)
    w.PostPathCheck(t, path, {});
  else
    w.Post(t, kind, p, kind == shellitems::TreeJobKind::Children ? L"" : path);
  for (;;) {
    for (TreeWorkerResult& r : w.TakeResults()) {
      if (r.token != t) continue;
      if (!r.done && partialMs) *partialMs = Ms(Clock::now() - start);
      if (r.done) return Ms(Clock::now() - start);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

double Median5(const std::function<double()>& f) {
  std::vector<double> v;
  for (int i = 0; i < 5; ++i) v.push_back(f());
  return Median(v);
}

double FloorListing(const std::string& folder, bool archives) {
  const auto start = Clock::now();
  std::vector<std::wstring> folders, arcs;
  Getdents(folder, [&](const char* name, unsigned char type) {
    if (type == DT_DIR) {
      folders.push_back(plat::Utf8ToWide(name));
    } else if (archives) {
      const std::wstring n = plat::Utf8ToWide(name);
      const std::wstring ext = vrellcore::LowerExtension(n);
      if (!ext.empty() && vrellarc::IsArchiveExtension(ext)) arcs.push_back(n);
    }
  });
  auto natural = [](const std::wstring& a, const std::wstring& b) { return filelist::LogicalCompare(a, b) < 0; };
  std::sort(folders.begin(), folders.end(), natural);
  std::sort(arcs.begin(), arcs.end(), natural);
  return Ms(Clock::now() - start);
}

double FloorShellItems(const std::string& folder, double* at300) {
  const auto start = Clock::now();
  std::vector<filelist::ShellListEntry> images;
  Getdents(folder, [&](const char* name, unsigned char) {
    const std::wstring n = plat::Utf8ToWide(name);
    const std::wstring ext = vrellcore::LowerExtension(n);
    if (ext.empty() || !vrellcore::IsImageExtension(ext)) return;
    const std::string path = folder + "/" + name;
    struct statx sx;
    std::uint64_t size = 0;
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_DONT_SYNC, STATX_SIZE, &sx) == 0) size = sx.stx_size;
    images.push_back({plat::Utf8ToWide(path), size});
    if (images.size() == 300) *at300 = Ms(Clock::now() - start);
  });
  filelist::SortShellList(images, 0, false, [] { return false; });
  return Ms(Clock::now() - start);
}

double LibpngDecode(const std::string& path) {
  const auto start = Clock::now();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str())) {
    image.format = PNG_FORMAT_BGRA;
    std::vector<png_byte> buf(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr);
  }
  png_image_free(&image);
  return Ms(Clock::now() - start);
}

void WriteThumbnailPng(const std::string& path, const std::string& uri, long long mtime) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  FILE* f = std::fopen(path.c_str(), "wb");
  png_init_io(png, f);
  png_set_IHDR(png, info, 256, 192, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  const std::string mt = std::to_string(mtime);
  png_text texts[2] = {};
  texts[0].compression = PNG_TEXT_COMPRESSION_NONE;
  texts[0].key = const_cast<char*>("Thumb::URI");
  texts[0].text = const_cast<char*>(uri.c_str());
  texts[1].compression = PNG_TEXT_COMPRESSION_NONE;
  texts[1].key = const_cast<char*>("Thumb::MTime");
  texts[1].text = const_cast<char*>(mt.c_str());
  png_set_text(png, info, texts, 2);
  png_write_info(png, info);
  std::vector<png_byte> row(256 * 4);
  for (int y = 0; y < 192; ++y) {
    for (int x = 0; x < 256; ++x) {
      row[x * 4] = static_cast<png_byte>(x);
      row[x * 4 + 1] = static_cast<png_byte>(y);
      row[x * 4 + 2] = static_cast<png_byte>(x ^ y);
      row[x * 4 + 3] = 255;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

std::string Md5Hex(const std::string& s) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(s.data(), s.size(), d, &n, EVP_md5(), nullptr);
  std::string out;
  char hex[3];
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", d[i]);
    out += hex;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bool keep = argc > 1 && !std::strcmp(argv[1], "--keep");
  char tmpl[] = "/tmp/tree_worker_bench-XXXXXX";
  const char* made = ::mkdtemp(tmpl);
  if (!made) return 1;
  const std::string root = made;
  // The stall hook is read once per process, so it is set before any shell call.
  const std::string stalled = root + "/stalled";
  ::mkdir(stalled.c_str(), 0755);
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  setenv("PELLAVO_TEST_STALL_PATH", stalled.c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);

  const std::string tiles = root + "/tiles", kids = root + "/kids", items = root + "/items";
  for (const std::string& d : {tiles, kids, items}) ::mkdir(d.c_str(), 0755);
  for (int i = 0; i < 5000; ++i) {
    ::mkdir((tiles + "/d" + std::to_string(i)).c_str(), 0755);
    ::mkdir((kids + "/d" + std::to_string(i)).c_str(), 0755);
  }
  for (int i = 0; i < 1000; ++i) Touch(tiles + "/a" + std::to_string(i) + ".zip");
  for (int i = 0; i < 20000; ++i) Touch(tiles + "/f" + std::to_string(i) + ".txt");
  for (int i = 0; i < 10000; ++i) Touch(items + "/img" + std::to_string(i) + ".jpg");
  std::printf("fixtures in %s\n", root.c_str());

  Row("FolderTiles 5000+1000+20000",
      Median5([&] { return TimeJob(shellitems::TreeJobKind::FolderTiles, plat::Utf8ToWide(tiles)); }),
      Median5([&] { return FloorListing(tiles, true); }), 1.5);
  Row("Children 5000 folders", Median5([&] { return TimeJob(shellitems::TreeJobKind::Children, plat::Utf8ToWide(kids)); }),
      Median5([&] { return FloorListing(kids, false); }), 1.5);
  std::vector<double> partials, finals, floors, floor300;
  for (int i = 0; i < 5; ++i) {
    double partial = 0, at300 = 0;
    finals.push_back(TimeJob(shellitems::TreeJobKind::ShellItems, plat::Utf8ToWide(items), &partial));
    partials.push_back(partial);
    floors.push_back(FloorShellItems(items, &at300));
    floor300.push_back(at300);
  }
  Row("ShellItems 10000 images (final)", Median(finals), Median(floors), 1.5);
  // Without a partial result (the whole listing took less than the partial delay) the final
  // result is the first the view gets.
  const double first = Median(partials) > 0 ? Median(partials) : Median(finals);
  Row("ShellItems 10000 images (first)", first, Median(floor300), 1.5, 200.0);

  // A file whose freedesktop thumbnail is cached.
  const std::string photo = root + "/photo.jpg";
  {
    const std::vector<unsigned char> small = benchsupport::MakeNoisyJpeg(1024, 768, 7);
    std::ofstream(photo, std::ios::binary).write(reinterpret_cast<const char*>(small.data()),
                                                 static_cast<std::streamsize>(small.size()));
  }
  struct stat st;
  ::stat(photo.c_str(), &st);
  const std::string thumbDir = root + "/cache/thumbnails/large";
  std::system(("mkdir -p '" + thumbDir + "'").c_str());
  const std::string uri = "file://" + photo;  // the fixture's path needs no escapes
  const std::string cached = thumbDir + "/" + Md5Hex(uri) + ".png";
  WriteThumbnailPng(cached, uri, static_cast<long long>(st.st_mtim.tv_sec));
  // What any job costs to hand over and back (a path check of no paths), for reading the probes.
  std::printf("%-34s %9.3f ms\n", "round trip of an empty job",
              Median5([&] { return TimeJob(shellitems::TreeJobKind::CheckPaths, L""); }));
  Row("TileProbe, cached thumbnail",
      Median5([&] { return TimeJob(shellitems::TreeJobKind::TileProbe, plat::Utf8ToWide(photo)); }),
      Median5([&] { return LibpngDecode(cached); }), 1.3);

  const std::string big = root + "/big.jpg";
  {
    const std::vector<unsigned char> jpeg = benchsupport::MakeNoisyJpeg(6000, 4000, 11);
    std::ofstream(big, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                               static_cast<std::streamsize>(jpeg.size()));
  }
  if (std::system("command -v vipsthumbnail >/dev/null 2>&1") == 0) {
    const double ours = Median5([&] { return TimeJob(shellitems::TreeJobKind::TileProbe, plat::Utf8ToWide(big)); });
    const double vips = Median5([&] {
      const auto start = Clock::now();
      std::system(("vipsthumbnail -s 256 -o '" + root + "/vips_%s.jpg' '" + big + "'").c_str());
      return Ms(Clock::now() - start);
    });
    Row("TileProbe, 24 MP JPEG", ours, vips, 1.2);
  } else {
    ++g_failures;
    std::printf("%-34s vipsthumbnail is missing: install libvips-tools (PELLAVO_BENCH_VIPS=1 bash scripts/deps.sh)  FAIL\n",
                "TileProbe, 24 MP JPEG");
  }

  // Stop while the worker sits in a folder whose every call stalls.
  {
    BrowserTreeWorker w;
    w.Start(nullptr, false);
    w.Post(1, shellitems::TreeJobKind::FolderTiles, nullptr, plat::Utf8ToWide(stalled));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = Clock::now();
    w.Stop();
    const double ms = Ms(Clock::now() - start);
    const bool ok = ms < 5.0;
    if (!ok) ++g_failures;
    std::printf("%-34s %9.3f ms (under 5 ms)  %s\n", "Stop, worker stalled", ms, ok ? "PASS" : "FAIL");
  }
  if (!keep) std::system(("rm -rf '" + root + "'").c_str());
  std::fflush(stdout);
  std::_Exit(g_failures ? 1 : 0);  // the stalled worker is detached; the process ends around it
}
