// The MP3 decoder and the sound output of the MCI devices (libmpg123, libout123), loaded at
// the first sound a slideshow or a dialog plays instead of at the start of every program:
// showing pictures never needs them. Without a library no handle is made and every call
// answers an error, so the device reports that it cannot open the sound.
#include <mpg123.h>
#include <out123.h>

#include "platform/sys/lazy_entry.h"

LAZY_LIBRARY(Mpg123, "libmpg123.so.0")
LAZY_LIBRARY(Out123, "libout123.so.0")

extern "C" {

FORWARD_ENTRY(Mpg123, int, mpg123_init, (void), (), MPG123_ERR)
FORWARD_ENTRY(Mpg123, mpg123_handle*, mpg123_new, (const char* decoder, int* error), (decoder, error), nullptr)
FORWARD_VOID_ENTRY(Mpg123, mpg123_delete, (mpg123_handle * mh), (mh))
FORWARD_ENTRY(Mpg123, int, mpg123_param2, (mpg123_handle * mh, int type, long value, double fvalue),
              (mh, type, value, fvalue), MPG123_ERR)
FORWARD_ENTRY(Mpg123, int, mpg123_format_none, (mpg123_handle * mh), (mh), MPG123_ERR)
FORWARD_ENTRY(Mpg123, int, mpg123_format, (mpg123_handle * mh, long rate, int channels, int encodings),
              (mh, rate, channels, encodings), MPG123_ERR)
FORWARD_ENTRY(Mpg123, int, mpg123_getformat, (mpg123_handle * mh, long* rate, int* channels, int* encoding),
              (mh, rate, channels, encoding), MPG123_ERR)
FORWARD_ENTRY(Mpg123, int, mpg123_open_fd, (mpg123_handle * mh, int fd), (mh, fd), MPG123_ERR)
FORWARD_ENTRY(Mpg123, int, mpg123_close, (mpg123_handle * mh), (mh), MPG123_ERR)
FORWARD_ENTRY(Mpg123, int, mpg123_read, (mpg123_handle * mh, void* out, size_t size, size_t* done),
              (mh, out, size, done), MPG123_ERR)
FORWARD_ENTRY(Mpg123, off_t, mpg123_seek, (mpg123_handle * mh, off_t offset, int whence), (mh, offset, whence),
              MPG123_ERR)
FORWARD_ENTRY(Mpg123, const char*, mpg123_plain_strerror, (int code), (code), "libmpg123 is not available")

FORWARD_ENTRY(Out123, out123_handle*, out123_new, (void), (), nullptr)
FORWARD_VOID_ENTRY(Out123, out123_del, (out123_handle * ao), (ao))
FORWARD_ENTRY(Out123, int, out123_open, (out123_handle * ao, const char* driver, const char* device),
              (ao, driver, device), OUT123_ERR)
FORWARD_VOID_ENTRY(Out123, out123_close, (out123_handle * ao), (ao))
FORWARD_ENTRY(Out123, int, out123_start, (out123_handle * ao, long rate, int channels, int encoding),
              (ao, rate, channels, encoding), OUT123_ERR)
FORWARD_ENTRY(Out123, size_t, out123_play, (out123_handle * ao, void* buffer, size_t bytes), (ao, buffer, bytes), 0)
FORWARD_VOID_ENTRY(Out123, out123_drain, (out123_handle * ao), (ao))
FORWARD_VOID_ENTRY(Out123, out123_drop, (out123_handle * ao), (ao))
FORWARD_ENTRY(Out123, const char*, out123_strerror, (out123_handle * ao), (ao), "libout123 is not available")

}  // extern "C"
