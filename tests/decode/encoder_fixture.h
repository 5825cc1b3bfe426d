#pragma once
// The fixture of the suites whose files a Debian encoder (avifenc, heif-enc, cjxl) makes from
// PNGs built in the test: colour management and HDR decoding are off for each test, and a
// private folder holds the files until the test ends. A suite checks for its tools in its own
// SetUp before calling this one's.
#include <gtest/gtest.h>

#include <string>

#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "tests/decode/codec_tools.h"

namespace codectools {

class EncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vrellcore::SetMonitorProfile(L"");
    vrellcore::SetColorManagement(0);
    vrellcore::SetHdrDecode(false, 4.0f);
    dir_ = codectools::TempDir();
  }
  void TearDown() override {
    vrellcore::SetColorManagement(1);
    vrellcore::SetHdrDecode(false, 4.0f);
    if (!dir_.empty()) codectools::Run("rm -rf " + dir_);
  }
  // Writes png to the folder as name.png and runs command, in which "{in}" stands for that
  // file and "{out}" for name.extension in the folder: the bytes the encoder wrote there,
  // empty when it failed.
  Bytes EncodeWith(std::string command, const Bytes& png, const std::string& name, const std::string& extension) {
    const std::string in = codectools::Write(dir_, name + ".png", png);
    const std::string out = dir_ + "/" + name + "." + extension;
    Fill(command, "{in}", in);
    Fill(command, "{out}", out);
    if (!codectools::Run(command)) return {};
    return codectools::ReadBytes(out);
  }
  std::string dir_;

 private:
  static void Fill(std::string& command, const std::string& slot, const std::string& value) {
    for (size_t at = command.find(slot); at != std::string::npos; at = command.find(slot, at + value.size()))
      command.replace(at, slot.size(), value);
  }
};

}  // namespace codectools
