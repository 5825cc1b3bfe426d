#pragma once
// pellavo-editdoc's pieces: reading and writing pictures, and one edit by its text.
#include <string>

#include "editor/document/editor_document.h"

namespace editdoc {

// IN through the editor's image writer, or a PAM (RGB, RGB_ALPHA, GRAYSCALE); hasAlpha when a
// pixel is not opaque.
bool LoadPicture(const std::string& path, SBgraImage& out, std::string& error);
// RGB_ALPHA PAM, straight alpha.
bool WritePam(const std::string& path, const SBgraImage& image);
// One OP applied to the document; false when it is malformed or fails. Prints hit= itself.
bool ApplyOp(CEditorDocument& doc, const std::string& op);

}  // namespace editdoc
