#pragma once
// The main window's entry points that the start-up, the shutdown and other subsystems call.
#include <string>
#include <vector>

#include "platform/win/types.h"

struct AppContext;
struct COPYDATASTRUCT;

namespace appwindow {

bool RegisterMainWindowClass(HINSTANCE instance);
HWND CreateMainWindow(HINSTANCE instance, AppContext* ctx);
LRESULT MainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The engine's UI wake-up: posts one WM_APP+1 until the drain clears the wake flag.
void PostEngineWake(void* hwnd);

LRESULT HandleCopyData(AppContext* ctx, HWND hwnd, HWND sender, const COPYDATASTRUCT* cds);

void ApplyDarkWindowFrame(HWND hwnd);
void ApplyCornerStyle(HWND topLevel, int cornerStyle);
void ApplyViewSettings(AppContext& ctx);

void UpdateWindowTitle(AppContext& ctx, int index);
void ShowMiniTitle(AppContext& ctx, int index, bool a, bool b);
void UpdateDecodeTargetSize(AppContext& ctx);
void UpdateMonitorProfile(AppContext& ctx, bool force);
void UpdateHdrDecodeBoost(AppContext& ctx);
void ApplyHdrOutputMode(AppContext& ctx, bool immediate);

void OpenFile(AppContext& ctx, const std::wstring& path);
void OpenPaths(AppContext& ctx, const std::vector<std::wstring>& paths);

}  // namespace appwindow
