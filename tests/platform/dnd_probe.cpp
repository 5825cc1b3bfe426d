// A program on the X server of a drag-and-drop test, as the explorer pane is to other programs.
//   dnd_probe drag REPORT FILE...: a left-button press in its window drags the files out; once
//     the drag returned, "hr=0x… effect=N" goes to the report, and the program keeps serving
//     the toolkit's messages for a few seconds so the target can still ask for the data.
//   dnd_probe drop REPORT: its window is a registered drop target that takes files, a move with
//     Shift else a copy; at the drop it writes "keys=K effect=E" and the files, one a line, then
//     "end", and ends a few seconds later.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/window/drag_drop.h"
#include "platform/window/window.h"

namespace {

std::string g_report;
std::vector<std::wstring> g_paths;
bool g_done = false;
HWND g_window = nullptr;

void Report(const std::string& text) {
  const std::string tmp = g_report + ".tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), g_report.c_str());
  }
}

struct Target : IDropTarget {
  static DWORD Answer(DWORD keys, DWORD allowed) {
    const DWORD wanted = (keys & MK_SHIFT) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    return (allowed & wanted) ? wanted : (allowed & DROPEFFECT_COPY);
  }
  HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL, DWORD* effect) override {
    files_ = data && data->HasFiles();
    *effect = files_ ? Answer(keys, *effect) : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT DragOver(DWORD keys, POINTL, DWORD* effect) override {
    *effect = files_ ? Answer(keys, *effect) : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT DragLeave() override { return S_OK; }
  HRESULT Drop(IDataObject* data, DWORD keys, POINTL, DWORD* effect) override {
    *effect = files_ ? Answer(keys, *effect) : DROPEFFECT_NONE;
    std::string text = "keys=" + std::to_string(keys & (MK_SHIFT | MK_CONTROL)) + " effect=" + std::to_string(*effect) + "\n";
    HDROP drop = data ? data->GetFiles() : nullptr;
    for (UINT i = 0, n = drop ? DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0) : 0; i < n; ++i) {
      std::wstring b(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
      DragQueryFileW(drop, i, b.data(), static_cast<UINT>(b.size()));
      b.pop_back();
      text += plat::PathToOs(b) + "\n";
    }
    if (drop) DragFinish(drop);
    Report(text + "end\n");
    SetTimer(g_window, 1, 2000, nullptr);
    return S_OK;
  }
  bool files_ = false;
};

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      if (!g_paths.empty() && !g_done) {
        g_done = true;
        DWORD effect = 0;
        const HRESULT hr = DoDragDropFiles(hwnd, g_paths, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
        char line[64];
        std::snprintf(line, sizeof line, "hr=0x%08X effect=%u\n", static_cast<unsigned>(hr),
                      static_cast<unsigned>(effect));
        Report(line);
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
  const bool drag = !std::strcmp(argv[1], "drag");
  if (!drag && std::strcmp(argv[1], "drop")) return 2;
  g_report = argv[2];
  for (int i = 3; drag && i < argc; ++i) g_paths.push_back(plat::PathFromOs(argv[i]));
  if (drag && g_paths.empty()) return 2;
  plat::InitializeUi(argc, argv);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = L"PellavoDndProbe";
  if (!RegisterClassExW(&wc)) return 3;
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"dnd probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300,
                              nullptr, nullptr, nullptr, nullptr);
  if (!hwnd) return 4;
  g_window = hwnd;
  SetTimer(hwnd, 2, 30000, nullptr);  // a test that never drops ends all the same
  Target target;
  if (!drag && RegisterDragDrop(hwnd, &target) != S_OK) return 5;
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (!drag) RevokeDragDrop(hwnd);
  return 0;
}
