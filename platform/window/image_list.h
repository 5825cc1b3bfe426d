#pragma once
// Image lists: numbered pictures of one size, as the tree view shows them. The shell's system
// list (SHIL_SMALL, SHIL_LARGE) holds the icon theme's icon of every index of the shell's
// icon table (plat::ShellIconName); an icon taken from it (ImageList_GetIcon) carries that
// theme icon and can be put into a list of one's own (ImageList_ReplaceIcon with -1 appends).
#include "platform/win/types.h"

struct HICON__;
struct _IMAGELIST;
using HIMAGELIST = _IMAGELIST*;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;  // the pictures carry their alpha: the same as ILD_NORMAL
constexpr int SHIL_LARGE = 0;
constexpr int SHIL_SMALL = 1;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Replaces picture `index` by the icon's, or appends it for -1; the new index, -1 on failure
// (no list, no icon, or an icon without a picture).
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON__* icon);
// Appends the pictures of a bitmap (a 32-bit one with its alpha, its colours premultiplied as
// AlphaBlend takes them; a bitmap wider than the list's size is a strip of pictures); the index
// of the first, -1 on failure. The bitmap stays the caller's; the mask is not used.
int ImageList_Add(HIMAGELIST list, struct HBITMAP__* image, struct HBITMAP__* mask);
// Draws picture `index` at (x, y) blended over what the context holds; FALSE outside the list.
BOOL ImageList_Draw(HIMAGELIST list, int index, struct HDC__* dc, int x, int y, UINT style);
// A new icon of picture `index` (free it with DestroyIcon); null outside the list.
HICON__* ImageList_GetIcon(HIMAGELIST list, int index, UINT flags);
BOOL DestroyIcon(HICON__* icon);
// The process's system list of that size; never destroyed.
HIMAGELIST SystemImageList(int which);
