#pragma once
// The tile view's next frame, as the browser's capture request (WM_APP+2) writes it to
// browser-frame.png in the data folder; a null picture when none came.
#include <cstdio>
#include <string>

#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "platform/window/messages.h"
#include "tests/support/png_read.h"
#include "tests/support/message_pump.h"

namespace browsertest {

inline testenv::PngImage CaptureBrowserFrame(HWND frameWnd) {
  const std::string frame = plat::WideToUtf8(plat::AppDataDir()) + "/browser-frame.png";
  std::remove(frame.c_str());
  SendMessageW(frameWnd, WM_APP + 2, 0, 0);
  testwin::Pump([&] { return !testenv::ReadPng(frame).IsNull(); });
  return testenv::ReadPng(frame);
}

}  // namespace browsertest
