/* Text of the probe: arguments (bytes) to wide text and wide text back to UTF-8. */
#define _POSIX_C_SOURCE 200809L
#include "probe_text.h"

#include <stdlib.h>
#include <string.h>

wchar_t* WideFromBytes(const char* s) {
  size_t n = strlen(s);
  /* One wide character per input byte is the most this can produce, since a sequence of several
     bytes gives one and a broken byte gives one, so n + 1 leaves room for the terminator. */
  wchar_t* out = malloc((n + 1) * sizeof(wchar_t));
  if (!out) return NULL;
  const unsigned char* p = (const unsigned char*)s;
  size_t i = 0, o = 0;
  while (i < n) {
    unsigned char b = p[i];
    uint32_t c = 0;
    size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b < 0x80) {
      out[o++] = b;
      i++;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      need = 1, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2, c = b & 0x0F;
      /* Only the first continuation byte has a narrower range: these four limits refuse overlong
         forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4). */
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3, c = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    size_t k = 1;
    int ok = need > 0;
    for (; ok && k <= need; k++) {
      if (i + k >= n || p[i + k] < lo || p[i + k] > hi) {
        ok = 0;
        break;
      }
      lo = 0x80, hi = 0xBF;
      /* E2 82 AC starts with c = 0x02, becomes 0x82 after the second byte and 0x20AC after the
         third. */
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    if (ok) {
      out[o++] = (wchar_t)c;
      i += need + 1;
    } else {
      /* Just one byte is consumed, so the rest is looked at afresh: E2 82 41 gives U+DCE2, U+DC82
         and 'A'. */
      out[o++] = (wchar_t)(0xDC00 + b);
      i++;
    }
  }
  out[o] = 0;
  return out;
}

/* UTF-8 of a wide text into out (4 bytes per character at most); its length. */
size_t EncodeUtf8(const wchar_t* w, unsigned char* out) {
  unsigned char* o = out;
  for (; *w; ++w) {
    uint32_t c = (uint32_t)*w;
    /* This test has to come before the surrogate check below, which would turn an escaped byte
       into U+FFFD. */
    if (c >= 0xDC80 && c <= 0xDCFF) {
      *o++ = (unsigned char)(c - 0xDC00);
    } else if (c < 0x80) {
      *o++ = (unsigned char)c;
    } else if (c < 0x800) {
      *o++ = (unsigned char)(0xC0 | (c >> 6));
      *o++ = (unsigned char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
      *o++ = (unsigned char)(0xE0 | (c >> 12));
      *o++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
      *o++ = (unsigned char)(0x80 | (c & 0x3F));
    } else {
      if (c > 0x10FFFF) c = 0xFFFD;
      *o++ = (unsigned char)(0xF0 | (c >> 18));
      *o++ = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
      *o++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
      *o++ = (unsigned char)(0x80 | (c & 0x3F));
    }
  }
  return (size_t)(o - out);
}

/* Writes a wide text as UTF-8, optionally followed by a newline. */
void PutUtf8(const wchar_t* w, FILE* f, int newline) {
  unsigned char small[1024];
  size_t len = wcslen(w);
  /* The limit works out at 255, so the longest text on the stack has 254 characters and needs 1016
     bytes plus the newline. */
  unsigned char* buf = len < (sizeof small - 1) / 4 ? small : malloc(len * 4 + 1);
  if (!buf) return;
  size_t n = EncodeUtf8(w, buf);
  if (newline) buf[n++] = '\n';
  fwrite(buf, 1, n, f);
  if (buf != small) free(buf);
}

