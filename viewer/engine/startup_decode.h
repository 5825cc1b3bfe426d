#pragma once
// The picture named alone on the command line, read from process start and decoded as soon
// as the main window's size gives the decode target, while the toolkit, the window and the
// rest of the start-up come up. The decode thread's first path request takes the result
// when it asks for exactly that file, target and colour state; otherwise it takes only the
// bytes (the file unchanged) or nothing, and decodes as usual. One shot: the first path
// request consumes it, whatever it was for.
#include <cstdint>
#include <string>

#include "core/decode/cancel.h"
#include "core/decode/image_data.h"
#include "core/decode/source.h"

namespace engine {

// Starts the read of `path` on a thread of its own when it names a regular JPEG file
// (by extension, not an archive entry). Once until EndStartupDecode; false when nothing
// started.
bool BeginStartupRead(const std::wstring& path);

// The decode target the first path request will carry: the client size of the main window
// as the engine turns it into a target before the window is shown (cover buckets of both
// sides; whole picture when JPEGs are decoded at full size). Starts the decode once the read
// has the bytes; an aim at another target than the last cancels that decode and starts
// again. Without a started read, or once taken, this does nothing.
void AimStartupDecode(std::uint32_t clientWidth, std::uint32_t clientHeight, bool fullJpeg);

enum class StartupTake { Nothing, Bytes, Picture };

// Called by the decode thread for its first path request. Picture: `bytes`, `image` and
// `stats` hold the start-up decode made for this path at (maxW, maxH, mode) under the
// colour and HDR state of now. Bytes: only `bytes` (and `readMs`) are filled. The wait for
// a running read or decode of the same file ends when `cancel` fires (then Nothing).
StartupTake TakeStartupDecode(const std::wstring& path, std::uint32_t maxW, std::uint32_t maxH, vrellcore::ScaleMode mode,
                              const vrellcore::CancelToken* cancel, vrellcore::SharedBytes& bytes, double* readMs, vrellcore::ImageData& image,
                              vrellcore::DecodeStats& stats, double* spentMs);

// Stops the start-up work and joins its thread; what was not taken is released and a new
// read may begin. Safe to call more than once and without a start.
void EndStartupDecode();

}  // namespace engine
