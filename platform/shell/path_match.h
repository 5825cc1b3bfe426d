#pragma once
// File-name patterns of the shell: '*' stands for any run of characters (also none), '?'
// for exactly one; everything else matches itself without regard to case.
#include "platform/win/types.h"

// Whether the whole of `file` matches `spec`. False when either is null.
BOOL PathMatchSpecW(const wchar_t* file, const wchar_t* spec);
