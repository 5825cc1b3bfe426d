#pragma once
// The MCI string interface for MP3 files: "open "PATH" type mpegvideo alias NAME", "play NAME
// [notify]", "stop NAME" and "close NAME". A device per alias decodes with libmpg123 (opened
// from a file descriptor, so any file name works) on a playback thread of its own and writes
// through libout123's default output; PELLAVO_AUDIO_OUT=null is an output that only keeps
// the pace of the samples (tests, CI), `null-unpaced` one that does not (benchmarks). A
// device with no usable output does not open (MCIERR_DEVICE_NOT_READY): nothing is ever
// "playing" silently. With notify, the callback window gets MM_MCINOTIFY (flags, device id):
// SUCCESSFUL at the end of the file, ABORTED on stop or close, SUPERSEDED when another play
// replaces it, FAILURE on a decode error.
#include <cstdint>

#include "platform/win/types.h"

namespace plat {

using MCIERROR = std::uint32_t;
constexpr UINT MM_MCINOTIFY = 0x03B9;
constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 0x0001;
constexpr WPARAM MCI_NOTIFY_SUPERSEDED = 0x0002;
constexpr WPARAM MCI_NOTIFY_ABORTED = 0x0004;
constexpr WPARAM MCI_NOTIFY_FAILURE = 0x0008;

constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = 263;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = 261;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = 275;
constexpr MCIERROR MCIERR_DEVICE_NOT_READY = 276;
constexpr MCIERROR MCIERR_DUPLICATE_ALIAS = 289;
constexpr MCIERROR MCIERR_NO_CLOSING_QUOTE = 294;
constexpr MCIERROR MCIERR_INVALID_FILE = 296;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = 273;

// 0 on success. The return buffer is not written (no command here returns text).
MCIERROR mciSendStringW(const wchar_t* command, wchar_t* returnText, UINT returnLength, HWND callback);
// The English text of an error; FALSE for a number MCI does not know.
BOOL mciGetErrorStringW(MCIERROR error, wchar_t* text, UINT length);

}  // namespace plat
