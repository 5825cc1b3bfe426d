// A program that drags files out as the explorer pane does, for a drop target of another
// program on the same X server. A left-button press in its window starts the drag of the files
// named on the command line; the outcome goes to the report file as "hr=0x… effect=N" once the
// drag returned, and the program keeps serving the toolkit's messages for a few seconds so a
// target can still ask for the data, then ends.
//   argv[1]: the report file; argv[2..]: the files.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/window/drag_drop.h"
#include "platform/window/window.h"

namespace {

std::string g_report;
std::vector<std::wstring> g_paths;
bool g_dragged = false;

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      if (!g_dragged) {
        g_dragged = true;
        DWORD effect = 0;
        const HRESULT hr = DoDragDropFiles(hwnd, g_paths, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
        if (FILE* f = std::fopen(g_report.c_str(), "w")) {
          std::fprintf(f, "hr=0x%08X effect=%u\n", static_cast<unsigned>(hr), static_cast<unsigned>(effect));
          std::fclose(f);
        }
        SetTimer(hwnd, 1, 5000, nullptr);
      }
      return 0;
    case WM_TIMER:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  g_report = argv[1];
  for (int i = 2; i < argc; ++i) g_paths.push_back(plat::PathFromOs(argv[i]));
  plat::InitializeUi(argc, argv);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = L"PellavoDragSourceProbe";
  if (!RegisterClassExW(&wc)) return 3;
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"drag source", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300,
                              nullptr, nullptr, nullptr, nullptr);
  if (!hwnd) return 4;
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
