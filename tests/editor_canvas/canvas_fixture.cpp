// The canvas under test in a plain top-level window of its own.
#include "tests/editor_canvas/canvas_fixture.h"

#include <cstdlib>
#include <cstring>

#include "editor/base/editor_log.h"
#include "tests/editor/editor_files.h"

#include "tests/support/qt_app.h"

namespace canvastest {
namespace {

LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void RegisterClasses() {
  static bool done = false;
  if (done) return;
  WNDCLASSEXW pc{};
  pc.cbSize = sizeof pc;
  pc.lpfnWndProc = ParentProc;
  pc.lpszClassName = L"CanvasTestParent";
  RegisterClassExW(&pc);
  WNDCLASSEXW cc{};
  cc.cbSize = sizeof cc;
  cc.style = CS_DBLCLKS;
  cc.lpfnWndProc = CEditorCanvas::StaticWndProc;
  cc.lpszClassName = L"PellavoEditor_EditorCanvas";
  RegisterClassExW(&cc);
  done = true;
}

LPARAM Lp(POINT p) {
  return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(p.x)) | (static_cast<DWORD>(static_cast<WORD>(p.y)) << 16));
}

}  // namespace

void LoggedTest::SetUp() {
  editortest::ClearLogFolder();
  setenv("PELLAVO_EDITOR_LOG", "1", 1);
  editorlog::Start();
}

void LoggedTest::TearDown() { editorlog::Close(); }

CanvasHost::CanvasHost(int cw, int ch, int w, int h, std::uint32_t bgra, bool alpha) {
  testenv::EnsureQtApp();
  RegisterClasses();
  SBgraImage image;
  image.width = w;
  image.height = h;
  image.stride = w * 4;
  image.hasAlpha = alpha;
  image.pixels.resize(static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(h));
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) std::memcpy(&image.pixels[i], &bgra, 4);
  document.LoadFromPixels(std::move(image), L"test.png");
  parent = CreateWindowExW(0, L"CanvasTestParent", L"", WS_OVERLAPPEDWINDOW, 0, 0, cw + 40, ch + 40, nullptr, nullptr,
                           nullptr, nullptr);
  canvas.document = &document;
  canvas.listener = &listener;
  CreateWindowExW(0, L"PellavoEditor_EditorCanvas", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL | WS_HSCROLL,
                  0, 0, cw, ch, parent, nullptr, nullptr, &canvas);
  ShowWindow(parent, SW_SHOW);
  Pump();
  canvas.OnDocumentReset();
  PaintNow();
}

CanvasHost::~CanvasHost() {
  canvas.Destroy();
  if (parent) DestroyWindow(parent);
}

POINT CanvasHost::Client(POINT image) const {
  const RECT r = canvas.ImageRectInClient();
  return POINT{r.left + static_cast<LONG>(image.x * canvas.zoom + 0.5f), r.top + static_cast<LONG>(image.y * canvas.zoom + 0.5f)};
}

void CanvasHost::Down(POINT client, WPARAM keys) { SendMessageW(canvas.hwnd, WM_LBUTTONDOWN, keys, Lp(client)); }
void CanvasHost::Move(POINT client, WPARAM keys) { SendMessageW(canvas.hwnd, WM_MOUSEMOVE, keys, Lp(client)); }
void CanvasHost::Up(POINT client) { SendMessageW(canvas.hwnd, WM_LBUTTONUP, 0, Lp(client)); }

void CanvasHost::Drag(POINT from, POINT to, WPARAM keys, int steps) {
  Down(Client(from), keys);
  for (int i = 1; i <= steps; ++i) {
    const POINT p{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
    Move(Client(p), keys);
  }
  Up(Client(to));
}

void CanvasHost::Click(POINT image) {
  Down(Client(image));
  Up(Client(image));
}

void CanvasHost::Key(UINT vk) {
  SendMessageW(canvas.hwnd, WM_KEYDOWN, vk, 1);
  SendMessageW(canvas.hwnd, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
}

std::wstring CanvasHost::PaintNow() {
  InvalidateRect(canvas.hwnd, nullptr, FALSE);
  UpdateWindow(canvas.hwnd);
  return canvas.cacheState;
}

std::uint32_t CanvasHost::Pixel(POINT client) const {
  if (!canvas.backBufferBits || client.x < 0 || client.y < 0 || client.x >= canvas.backBufferSize.cx ||
      client.y >= canvas.backBufferSize.cy)
    return 0;
  std::uint32_t px = 0;
  std::memcpy(&px,
              static_cast<const std::uint8_t*>(canvas.backBufferBits) +
                  (static_cast<std::size_t>(client.y) * canvas.backBufferSize.cx + client.x) * 4,
              4);
  return px;
}

void CanvasHost::Pump() {
  MSG msg;
  for (int round = 0; round < 3; ++round) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

}  // namespace canvastest
