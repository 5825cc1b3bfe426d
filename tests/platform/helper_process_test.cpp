// Helper programs over their socket: what is sent comes back through a helper that echoes
// it, a stop ends a wait at once, the helper's end is told (its exit code, or the signal of
// the kill); a sealed memory file keeps its size against whoever else holds it.
#include "platform/sys/helper_process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Step = plat::HelperProcess::Step;

// A shell as the helper: it runs `script` with the socket as descriptor 3.
bool StartShell(plat::HelperProcess& h, const std::string& script) {
  int error = 0;
  return h.Start("/bin/sh", {"-c", script}, error) && error == 0;
}

bool Never(const void*) { return false; }
bool Flag(const void* user) { return static_cast<const std::atomic<bool>*>(user)->load(); }

}  // namespace

TEST(HelperProcess, EchoesStopsAndTellsHowItEnded) {
  plat::HelperProcess echo;
  ASSERT_TRUE(StartShell(echo, "exec cat <&3 >&3"));
  ASSERT_TRUE(echo.Running());
  ASSERT_EQ(echo.Send("abc", 3, -1, Never, nullptr), Step::Ok);
  char three[3];
  bool started = false;
  ASSERT_EQ(echo.Receive(three, 3, Never, nullptr, &started), Step::Ok);
  EXPECT_TRUE(started);
  EXPECT_EQ(std::string(three, 3), "abc");
  // Nothing more comes: a raised stop ends the wait.
  std::atomic<bool> stop{true};
  EXPECT_EQ(echo.Receive(three, 1, Flag, &stop, nullptr), Step::Stopped);
  const plat::HelperProcess::Ending killed = echo.End();
  EXPECT_EQ(killed.signal, 9);
  EXPECT_EQ(killed.exitCode, -1);
  EXPECT_FALSE(echo.Running());

  plat::HelperProcess quits;
  ASSERT_TRUE(StartShell(quits, "exit 7"));
  char none;
  EXPECT_EQ(quits.Receive(&none, 1, Never, nullptr, nullptr), Step::Failed);  // its end closed
  const plat::HelperProcess::Ending exited = quits.End();
  EXPECT_EQ(exited.exitCode, 7);
  EXPECT_EQ(exited.signal, 0);

  int error = 0;
  plat::HelperProcess missing;
  EXPECT_FALSE(missing.Start("/nonexistent/helper", {}, error));
  EXPECT_NE(error, 0);
  EXPECT_FALSE(missing.Running());
}

TEST(HelperProcess, SealedMemoryFilesKeepTheirSizeAndShareTheirBytes) {
  const int file = plat::CreateSealedMemoryFile("helper-test", 8192);
  ASSERT_GE(file, 0);
  EXPECT_NE(ftruncate(file, 4096), 0);   // no shrinking under a mapping
  EXPECT_NE(ftruncate(file, 16384), 0);  // nor growing
  EXPECT_NE(fcntl(file, F_ADD_SEALS, F_SEAL_WRITE), 0);  // nor sealing it against the mapping's writes
  std::shared_ptr<uint8_t[]> a = plat::MapMemoryFile(file, 8192);
  std::shared_ptr<uint8_t[]> b = plat::MapMemoryFile(file, 8192);
  close(file);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a[8191], 0);
  std::memcpy(a.get() + 8188, "seen", 4);
  EXPECT_EQ(std::memcmp(b.get() + 8188, "seen", 4), 0);
  EXPECT_FALSE(plat::MapMemoryFile(-1, 8192));
}
