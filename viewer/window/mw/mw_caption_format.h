#pragma once
// The caption's text from its facts: "name [i/n] (WxH) - suffix" and its shorter forms.
#include <cstddef>
#include <cstdint>
#include <string>

namespace window {

struct CaptionFacts {
  std::wstring base;
  int index = -1;
  size_t count = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool showDims = false;
  std::wstring suffix;
};

std::wstring FormatCaption(const CaptionFacts& facts);

}  // namespace window
