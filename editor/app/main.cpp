// PellavoEditor's process entry on Linux: brings up the UI toolkit and runs the editor.
#include "editor/app/editor_main.h"
#include "platform/window/window.h"

int main(int argc, char** argv) {
  plat::InitializeUi(argc, argv);
  return EditorMain(nullptr);
}
