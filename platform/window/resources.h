#pragma once
// The program's resources: there is no resource section, so a program registers the bytes of
// its icons and data resources by id at start-up (as it registers its dialog templates), and
// the resource calls read them from there. Icons are SVG or PNG documents, drawn at the size
// asked for.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/window.h"

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_SHARED = 0x8000;
constexpr UINT DI_NORMAL = 0x0003;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;

namespace plat {
// Keeps `bytes` as the data resource (RT_RCDATA) or icon of that id; a later call replaces it.
void RegisterDataResource(int id, std::string bytes);
void RegisterIconResource(int id, std::string bytes);
// The bytes of a data resource; empty when none is registered.
std::string_view FindDataResource(int id);
// The small-icon size of the desktop at 96 dpi.
int SmallIconSize();
// The window's client area as it is drawn now: width × height pixels, B, G, R, A, rows
// top-down; false without a UI or for a window without a widget.
bool GrabWindowPixels(HWND hwnd, std::vector<std::uint32_t>& pixels, int& width, int& height);
}  // namespace plat

// IMAGE_ICON of a registered icon resource at cx × cy (0 × 0: 32 × 32). With LR_SHARED the
// same handle comes back for the same id and size, and the caller never destroys it; other
// icons are freed with DestroyIcon (platform/window/image_list.h). Null for a missing or unreadable resource
// (ERROR_RESOURCE_NAME_NOT_FOUND).
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
// The icon's picture scaled into (x, y, cx, cy) over the destination (alpha blended); cx or cy
// of 0 draw it at its own size.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH background, UINT flags);
