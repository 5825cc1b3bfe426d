// A real consumer: tumbler, the thumbnail service over D-Bus, runs the registered host for a
// .cbz, a .qoi and a .psd and files the results in $XDG_CACHE_HOME/thumbnails/normal with
// their Thumb::URI and Thumb::MTime. The service and its bus are this test's own.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "tests/shell/fixtures.h"
#include "tests/support/tool_run.h"

namespace {

// Runs one end-to-end pass over a private session bus: register the host, make three input files,
// start the bus and then the service, queue the files and read the cache folder back. The test
// body fills the fixture's address and pids as it goes, and both the bus commands and the teardown
// depend on them. Readiness and results are polled, since the service works in its own process.
constexpr const char* kTumblerd = "/usr/lib/x86_64-linux-gnu/tumbler-1/tumblerd";

class ThumbnailService : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so a pid still at 0 must be skipped: kill(0, ...) would
  // signal the test's own process group. The service is signalled before the bus it is connected
  // to.
  void TearDown() override {
    if (tumbler > 0) kill(tumbler, SIGTERM);
    if (bus > 0) kill(bus, SIGTERM);
    testtool::Run("'" + testtool::Program("pellavo-thumbnailer") + "' --unregister");
  }
  // The assignment prefix gives the address to this one command and its children, leaving the
  // test's own environment alone. It needs `address` to be filled first.
  std::string Bus(const std::string& command, int* status = nullptr) {
    return testtool::Run("DBUS_SESSION_BUS_ADDRESS='" + address + "' " + command + " 2>&1", status);
  }
  pid_t bus = 0, tumbler = 0;
  std::string address;
};

std::map<std::string, std::string> CachedUris(const std::string& folder) {
  std::map<std::string, std::string> byUri;  // Thumb::URI -> Thumb::MTime
  DIR* d = opendir(folder.c_str());
  if (!d) return byUri;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // The size check keeps size() - 4 from wrapping below zero and also rejects a bare ".png".
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
    std::string uri, mtime;
    for (const auto& [key, text] : shellfix::PngTexts(shellfix::ReadBytes(folder + "/" + name))) {
      if (key == "Thumb::URI") uri = text;
      if (key == "Thumb::MTime") mtime = text;
    }
    if (!uri.empty()) byUri[uri] = mtime;
  }
  closedir(d);
  return byUri;
}

TEST_F(ThumbnailService, TumblerThumbnailsThroughTheRegisteredFile) {
  ASSERT_TRUE(testtool::RequireTool("dbus-daemon"));
  ASSERT_TRUE(testtool::RequireTool("gdbus"));
  ASSERT_EQ(access(kTumblerd, X_OK), 0) << "tumblerd is missing: install the Debian package tumbler";
  const std::string data = shellfix::Folder("data"), cache = shellfix::Folder("cache");
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  int status = 0;
  testtool::Run("PELLAVO_THUMB_EXTS='cbz;qoi;psd' '" + testtool::Program("pellavo-thumbnailer") + "' --register",
                &status);
  ASSERT_EQ(status, 0);

  const std::string files = shellfix::Folder("files");
  ASSERT_TRUE(shellfix::In(files, "convert -size 64x48 xc:red 1.png && zip -q book.cbz 1.png"
                                  " && convert -size 80x60 xc:blue picture.psd"));
  shellfix::WriteBytes(files + "/frame.qoi", shellfix::Qoi(40, 30, 0, 200, 0, 255));

  std::istringstream started(testtool::Run("dbus-daemon --session --fork --print-address=1 --print-pid=1"));
  std::string pidText;
  ASSERT_TRUE(std::getline(started, address) && std::getline(started, pidText));
  bus = static_cast<pid_t>(std::stol(pidText));
  // The shell puts tumblerd in the background and echoes its pid. The daemon's own output goes to
  // /dev/null so that the pid is the text std::stol parses.
  tumbler = static_cast<pid_t>(
      std::stol(Bus(std::string("sh -c '") + kTumblerd + " >/dev/null 2>&1 & echo $!'")));
  const std::string call =
      "gdbus call --session --dest org.freedesktop.thumbnails.Thumbnailer1 "
      "--object-path /org/freedesktop/thumbnails/Thumbnailer1 --method org.freedesktop.thumbnails.Thumbnailer1.";
  bool ready = false;
  for (int i = 0; i < 200 && !ready; ++i) {
    Bus(call + "GetSupported", &status);
    ready = status == 0;
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(ready) << "the thumbnail service did not come up";

  const std::string u = "file://" + files;
  Bus(call + "Queue \"['" + u + "/book.cbz','" + u + "/frame.qoi','" + u + "/picture.psd']\" "
      "\"['application/vnd.comicbook+zip','image/qoi','image/vnd.adobe.photoshop']\" normal default 0",
      &status);
  ASSERT_EQ(status, 0);
  std::map<std::string, std::string> got;
  // Waits up to 400 x 50 ms, about 20 seconds, and stops once three URIs are present.
  for (int i = 0; i < 400 && got.size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    got = CachedUris(cache + "/thumbnails/normal");
  }
  ASSERT_EQ(got.size(), 3u);
  for (const char* name : {"book.cbz", "frame.qoi", "picture.psd"}) {
    SCOPED_TRACE(name);
    const auto it = got.find(u + "/" + name);
    ASSERT_NE(it, got.end());
    struct stat st {};
    ASSERT_EQ(stat((files + "/" + name).c_str(), &st), 0);
    // The cached time may carry a fraction, so it is cut at the dot: "1700000000.25" compares as
    // "1700000000". Without a dot, find returns npos and substr keeps the whole text.
    EXPECT_EQ(it->second.substr(0, it->second.find('.')), std::to_string(st.st_mtim.tv_sec));
  }
}

}  // namespace
