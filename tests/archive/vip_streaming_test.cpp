// A stored, unencrypted entry in one piece is streamed from its source by the
// container writer: preparing it holds no more than a read buffer, whatever the
// file's size. The peak is measured in a child process, from a reset of its
// resident-size high-water mark to the end of the preparation.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "archive/common/text.h"
#include "archive/vip/vip_creator.h"
#include "tests/support/test_env.h"

namespace {

using namespace VrellZip;

constexpr uint64_t kFileSize = 256ull << 20;
constexpr uint64_t kPeakLimit = 64ull << 20;

// A value in kB from /proc/self/status ("VmRSS", "VmHWM"), or 0.
uint64_t StatusKb(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(f, line))
    if (line.compare(0, key.size(), key) == 0) return std::strtoull(line.c_str() + key.size(), nullptr, 10);
  return 0;
}

// What the child reports about the prepared entry.
struct Report {
  bool measured = false;
  bool fromSource = false;
  bool unreadable = false;
  uint16_t method = 99;
  uint64_t storedSize = 0;
  uint64_t heldBytes = 0;
  uint64_t peakGrowth = 0;
};

Report PrepareInChild(const std::string& path, uint16_t method) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Report r;
    VipInput in;
    in.sourcePath = PathFromOs(path);
    in.name = "big.bin";
    in.size = kFileSize;
    VipCreateSettings s;
    s.method = method;
    s.chunkSize = 0;
    const std::atomic<bool> stop{false};
    // Writing 5 resets the high-water mark to the current resident size.
    const int cr = open("/proc/self/clear_refs", O_WRONLY);
    const bool reset = cr >= 0 && write(cr, "5", 1) == 1;
    if (cr >= 0) close(cr);
    const uint64_t base = StatusKb("VmRSS");
    VipEntry e = VipCreator::PrepareEntry(in, s, std::string(), 1, nullptr, stop);
    const uint64_t peak = StatusKb("VmHWM");
    r.measured = reset && base > 0 && peak >= base;
    r.peakGrowth = (peak - base) << 10;
    r.fromSource = e.fromSource;
    r.unreadable = e.sourceUnreadable;
    r.method = e.method;
    r.storedSize = e.storedSize;
    for (const auto& c : e.chunkData) r.heldBytes += c.size();
    const bool sent = write(fds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  Report r;
  const bool got = pid > 0 && read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
  close(fds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  return got ? r : Report();
}

TEST(VipStreaming, AStoredEntryInOnePieceIsPreparedWithinABoundedBuffer) {
  const std::string dir = testenv::MakeTempDir("vipstream");
  // Sparse: the size costs no disk. The second file opens with 32 KiB of random
  // bytes, so that a Deflate build's probe finds it incompressible and stores it.
  const std::string zeros = dir + "/zeros.bin", noisy = dir + "/noisy.bin";
  std::string head(32768, '\0');
  std::mt19937 g(7);
  for (auto& c : head) c = static_cast<char>(g());
  for (const std::string& p : {zeros, noisy}) {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (p == noisy) ASSERT_EQ(std::fwrite(head.data(), 1, head.size(), f), head.size());
    std::fclose(f);
    ASSERT_EQ(truncate(p.c_str(), static_cast<off_t>(kFileSize)), 0);
  }
  struct Case {
    const char* name;
    std::string path;
    uint16_t method;
  };
  const Case cases[] = {{"stored", zeros, 0}, {"deflate, probe stores", noisy, 8}};
  for (const Case& c : cases) {
    const Report r = PrepareInChild(c.path, c.method);
    ASSERT_TRUE(r.measured) << c.name;
    EXPECT_FALSE(r.unreadable) << c.name;
    EXPECT_TRUE(r.fromSource) << c.name;
    EXPECT_EQ(r.method, 0) << c.name;
    EXPECT_EQ(r.storedSize, kFileSize) << c.name;
    EXPECT_EQ(r.heldBytes, 0u) << c.name;
    EXPECT_LT(r.peakGrowth, kPeakLimit) << c.name << ": peak grew by " << (r.peakGrowth >> 20) << " MiB";
  }
}

}  // namespace
