#pragma once
// The editor's copy of an image to the clipboard: the pixels at once, the PNG rendered when
// it is asked for, owned by the host's hidden window so that it outlives the editor windows.
#include <cstdint>
#include <memory>
#include <string>

#include "editor/document/bgra_image.h"
#include "platform/clipboard/clipboard.h"
#include "platform/window/window.h"

namespace ClipboardWriter {

// The message the background PNG's worker posts to the owner window: wParam the generation,
// lParam the PNG block, handed to PublishWorkerPng.
constexpr UINT kMsgClipboardPng = WM_APP + 0x42;

// Copies the image with host as the clipboard's owner; errorText (when given) receives the
// user's text of a failure.
bool CopyImage(const std::shared_ptr<SBgraImage>& image, HWND host, std::wstring* errorText);
// The id of the registered format "PNG" (registered on first need).
UINT PngFormat();
// A delayed PNG promise is open on the clipboard.
bool HasHeldImage();
// Renders the held image as PNG into the opened clipboard and drops the hold.
void RenderHeldPng();
// Drops the hold.
void DropHeldImage();
// The host's handler of the finished background PNG (kMsgClipboardPng).
void PublishWorkerPng(HWND host, std::uint32_t generation, HGLOBAL png);

}  // namespace ClipboardWriter
