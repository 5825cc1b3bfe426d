// The executable of a process, read from /proc.
#include "platform/sys/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace {

TEST(ProcessExecutable, NamesTheRunningProgramAndNothingForAGoneProcess) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(plat::ProcessExecutable(static_cast<std::uint32_t>(getpid())), self);
  EXPECT_EQ(plat::StartExecutable(), self);
  // Above the kernel's largest process id.
  EXPECT_EQ(plat::ProcessExecutable(0x7FFFFFFFu), "");
}

}  // namespace
