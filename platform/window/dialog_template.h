#pragma once
// Modal dialogs from an in-memory template in the classic DLGTEMPLATE layout, run with a
// dialog procedure (WM_INITDIALOG carries the init parameter; EndDialog's value is returned).
#include <cstdint>

#include "platform/win/types.h"
#include "platform/window/window.h"

using INT_PTR = std::intptr_t;
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr WORD kDialogClassButton = 0x0080;
constexpr WORD kDialogClassEdit = 0x0081;
constexpr WORD kDialogClassStatic = 0x0082;

// -1 when the dialog could not be made.
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc,
                                LPARAM initParam);

// A modal dialog from the program's dialog resource `templateName` (MAKEINTRESOURCEW(id)).
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam);
