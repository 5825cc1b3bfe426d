#pragma once
// The editor's file codec layer: an image file into an SBgraImage (the first frame, its EXIF
// orientation baked in), an SBgraImage into PNG, JPEG, BMP or WEBP, and the safe write that
// never leaves a half-written target: the bytes go into a temporary sibling
// "~xq<pid>-<n>.xqtmp", are synced, and replace the target by one rename, with a hard-linked
// backup "~xq<pid>-<n>.xqbak" of the old file that goes once the rename is through.
// Errors of a failed save are the system's codes of the platform the editor was written for
// (183 a taken name, 32 a held file, 112 a full disk, 1177 a half-done replacement, 29 a write
// fault), read through LastError on the saving thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/document/bgra_image.h"

namespace ImageWriter {

enum Format : int { kPng = 0, kJpeg = 1, kBmp = 2, kWebp = 3, kUnknown = 4 };

constexpr std::uint32_t kErrAlreadyExists = 183;
constexpr std::uint32_t kErrSharingViolation = 32;
constexpr std::uint32_t kErrNotEnoughMemory = 8;
constexpr std::uint32_t kErrWriteFault = 29;
constexpr std::uint32_t kErrDiskFull = 112;
constexpr std::uint32_t kErrAccessDenied = 5;
constexpr std::uint32_t kErrUnableToMoveReplacement = 1176;
constexpr std::uint32_t kErrUnableToMoveReplacement2 = 1177;
constexpr std::uint32_t kEInvalidArg = 0x80070057u;
constexpr std::uint32_t kEFail = 0x80004005u;
// The longest side the editor opens.
constexpr int kMaxSide = 16383;

// Format code of a path or of a bare extension ("png").
int FormatFromExtension(const std::wstring& path);

// Encodes and writes safely. failIfExists: the target must not exist. A resolution of 0 or
// less is 96 DPI. False on failure, with LastError set (untouched when the image is not
// valid or the path is empty).
bool SaveImage(const SBgraImage& image, int format, int quality, const std::wstring& path, bool failIfExists,
               double dpiX = 0, double dpiY = 0);

// The first frame of a file; empty on failure (logged).
std::shared_ptr<SBgraImage> LoadFile(const std::wstring& path);

// PNG of the image into stream (replacing its bytes): 0, kEInvalidArg for an image that is
// not valid or no stream, kEFail when the encode fails.
std::uint32_t EncodePngToStream(const SBgraImage& image, std::vector<std::uint8_t>* stream);

// This thread's error of the last failed save.
std::uint32_t LastError();
void SetLastError(std::uint32_t code);

// Tightly packed B, G, R; alpha composited over white. False when memory runs out.
bool ToBgr24(const SBgraImage& image, std::vector<std::uint8_t>& out);
// Bakes an EXIF orientation 2..8 into the image; false only when memory runs out.
bool ApplyOrientation(SBgraImage& image, unsigned orientation);

// --- The safe write ---

// An encode step that failed without a code to report (libwebp gave no data): the save fails
// with LastError 0.
constexpr std::uint32_t kFailedWithoutCode = 0xFFFFFFFFu;
// Runs encode on a fresh temporary sibling of target (its descriptor), syncs and commits it.
// encode answers 0, the error to report, or kFailedWithoutCode.
bool WriteEncoded(const std::function<std::uint32_t(int fd)>& encode, const std::wstring& target, bool failIfExists);
// Writes an encoded buffer: its size is reserved first, so a full disk fails before a byte
// is written.
bool WriteBytes(const std::uint8_t* bytes, std::size_t size, const std::wstring& target, bool failIfExists);

// The test hook of PELLAVO_EDITOR_FAULT, read once: 1 "replace1177", 2 "replace1177-stuck",
// 3 "replace1177-stuck2", else 0.
int FaultHook();

// A leftover name "~xq<pid>-<n>.xqtmp" or ".xqbak" (exactly this case): its owner's id and
// kind. False for any other name, a pid of 0 or one above 4294967295.
bool ParseLeftoverName(const std::string& name, std::uint64_t* pid, bool* backup);
// Removes the temporary files of dead editor processes in folder (30 minutes old, 24 hours
// in a remote folder) and sends their backups without a partner to the Trash.
void CleanLeftovers(const std::wstring& folder);

}  // namespace ImageWriter
