/*
 * Checks when a session bus counts as reachable, and that a session without one does not get one
 * started. The first test passes addresses and runtime folders straight to the decision, using
 * temporary folders that hold a socket, a plain file or nothing. The second needs a process of its
 * own, because it changes PATH, DISPLAY and the Qt platform, and it reads the outcome from the
 * child's output and from a file left on disk.
 */
#include "platform/sys/session_bus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/platform/child_process.h"

namespace {

struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp fills in the X's in place, so the template must be a writable array. On failure path
    // stays empty and the destructor removes nothing.
    char tmpl[] = "/tmp/session-bus-test-XXXXXX";
    if (const char* made = mkdtemp(tmpl)) path = made;
  }
  ~TempDir() {
    const std::string cmd = "rm -rf '" + path + "'";
    if (!path.empty() && std::system(cmd.c_str()) != 0) std::fprintf(stderr, "left %s\n", path.c_str());
  }
};

bool MakeSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  // The socket file made by bind outlives the descriptor, so the reachable case below has nobody
  // listening on it.
  close(fd);
  return ok;
}

}  // namespace

TEST(SessionBus, ReachableFromTheAddressOrTheUserBusSocket) {
  TempDir withSocket, withFile, empty;
  ASSERT_FALSE(withSocket.path.empty());
  ASSERT_TRUE(MakeSocket(withSocket.path + "/bus"));
  std::ofstream(withFile.path + "/bus") << "not a socket";
  const struct {
    const char* address;
    const char* runtime;
    bool reachable;
  } cases[] = {
      {"unix:path=/run/user/1000/bus", nullptr, true},
      {nullptr, nullptr, false},
      {"", "", false},
      {nullptr, withSocket.path.c_str(), true},
      {nullptr, withFile.path.c_str(), false},
      {nullptr, empty.path.c_str(), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plat::SessionBusReachable(c.address, c.runtime), c.reachable)
        << (c.address ? c.address : "(no address)") << " " << (c.runtime ? c.runtime : "(no runtime folder)");
}

// A session without a bus: the toolkit's start and a session-bus call start no bus (libdbus
// would run dbus-launch, here a stand-in on PATH that leaves a mark) and find none.
TEST(SessionBus, NoBusIsStartedForASessionWithoutOne) {
  TempDir bin;
  const std::string mark = bin.path + "/launched";
  const std::string fake = bin.path + "/dbus-launch";
  std::ofstream(fake) << "#!/bin/sh\ntouch '" << mark << "'\nexit 1\n";
  ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
  const char* path = std::getenv("PATH");
  // The folder with the substitute comes first on PATH, so it is found ahead of an installed
  // dbus-launch.
  testproc::Child child({"session-bus"}, {{"PATH", bin.path + ":" + (path ? path : "/usr/bin:/bin")},
                                          {"QT_QPA_PLATFORM", "offscreen"},
                                          // libdbus starts a bus only for an X session.
                                          {"DISPLAY", ":1"}});
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.ReadLine(20000), "connected=0");
  EXPECT_EQ(child.Wait(), 0);
  struct stat st {};
  // A failing stat is the good outcome: the mark does not exist, so the script never ran.
  EXPECT_NE(stat(mark.c_str(), &st), 0) << "dbus-launch was run";
}
