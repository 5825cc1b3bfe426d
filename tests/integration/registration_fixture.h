#pragma once
// A program folder of its own (Pellavo as a small script, the built pellavo-thumbnailer and
// pellavo-open with the English language file),
// a fresh data folder and the user's mimeapps.list and settings cleared, the English texts.
#include <gtest/gtest.h>

#include <string>

namespace regtest {

class Registration : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void UseLanguage(const wchar_t* id);

  std::string program;  // the folder holding the three programs
  std::string data;     // $XDG_DATA_HOME
  std::string config;   // $XDG_CONFIG_HOME
};

std::string Read(const std::string& path);
void Write(const std::string& path, const std::string& bytes, unsigned mode = 0644);
bool Exists(const std::string& path);
// Runs a shell command line; its exit code, what it printed (both streams) in *out.
int Shell(const std::string& command, std::string* out);

}  // namespace regtest
