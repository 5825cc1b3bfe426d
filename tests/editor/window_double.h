#pragma once
// The editor window's double for the host's tests: a hidden window of the layer that opens any
// existing file and any image, counts what the host asks of it and, like the real window,
// tells its listener when it closes and when its system window is gone.
#include <string>

class CEditorWindow;

namespace windowdouble {

struct Record {
  int created = 0;
  int activations = 0;
  int shows = 0;
  int closingCalls = 0;
  std::wstring lastActivated;  // the file of the window last activated
};

Record& Counts();
void Reset();

}  // namespace windowdouble
