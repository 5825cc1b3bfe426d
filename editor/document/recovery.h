#pragma once
// The unsaved document of a window that a session end closed without a question (a signal
// that cannot wait for an answer): its picture is kept as a PNG in the editor's data folder
// with the document's name beside it, and the next start offers it back. Nothing is written
// beside the user's own files.
#include <string>
#include <vector>

#include "editor/document/editor_document.h"

namespace editorrecovery {

struct KeptDocument {
  std::wstring picture;  // the kept PNG
  std::wstring name;     // the document's name when it was kept (may be empty)
};

// <editor data folder>/Recovered, made when missing; empty when it cannot be had.
std::wstring Folder();
// Keeps the picture under a new name; false when it could not be written (logged either way).
bool Keep(const SBgraImage& image, const std::wstring& name);
// What earlier processes kept, oldest first.
std::vector<KeptDocument> List();
// Removes a kept document: to the Trash when the person declined it, deleted once it is open
// again in a window.
void Remove(const KeptDocument& kept, bool toTrash);

}  // namespace editorrecovery
