#pragma once
// A test dump of the explorer in the private work folder, written whole or not at all: the
// text goes into the name with ".part" appended (created afresh, owner-only, never through a
// link) and is moved over the name once complete, so a reader sees the old dump or the new
// one.
#include <cstdio>
#include <string>

#include "platform/win/types.h"

namespace explorer {

class DumpFile {
 public:
  // Opens the part file of `fileName`; Ok() is false when the folder is unknown or the file
  // cannot be made.
  explicit DumpFile(const wchar_t* fileName);
  ~DumpFile();
  DumpFile(const DumpFile&) = delete;
  DumpFile& operator=(const DumpFile&) = delete;

  bool Ok() const { return file_ != nullptr; }
  FILE* File() const { return file_; }
  // Closes the part file and moves it over the name; false (and the part removed) when a write
  // failed or the move did not happen.
  bool Commit();

 private:
  std::string final_, part_;
  FILE* file_ = nullptr;
};

// A rectangle as the dumps print it: "left,top,right,bottom".
std::string DumpRectText(const RECT& r);
// The window's rectangle on the screen; all zero without a window.
RECT DumpWindowRect(HWND hwnd);

}  // namespace explorer
