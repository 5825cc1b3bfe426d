/* Wide text to and from the bytes of arguments and output. Bytes of a path that are
 * not valid UTF-8 travel as U+DC80..U+DCFF, the convention the library reads back. */
#ifndef VZL_PROBE_TEXT_H
#define VZL_PROBE_TEXT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <wchar.h>

/* A new wide string (malloc) of argument bytes; NULL when out of memory. */
wchar_t* WideFromBytes(const char* s);
/* UTF-8 of a wide text into out (4 bytes per character at most); its length. */
size_t EncodeUtf8(const wchar_t* w, unsigned char* out);
/* Writes a wide text as UTF-8, optionally followed by a newline. */
void PutUtf8(const wchar_t* w, FILE* f, int newline);

#endif
