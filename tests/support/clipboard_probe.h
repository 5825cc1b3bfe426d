#pragma once
// What another program sees of the desktop's clipboard: its offered types and the bytes of one
// (asking for a promised type makes its owner render it), and the clipboard taken by another owner.
#include <string>
#include <vector>

namespace testenv {

std::vector<std::string> ClipboardTypes();
std::string ClipboardBytes(const std::string& mimeType);
// Another program's text on the clipboard (the toolkit's events are processed after).
void TakeClipboardWithText(const std::string& text);
// Processes the toolkit's pending events once.
void ProcessToolkitEvents();

}  // namespace testenv
