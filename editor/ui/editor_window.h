#pragma once
// One top-level editor window: one image document with its title bar, toolbar, canvas and
// status bar. The host creates it, opens a document in it, shows it, and deletes the object
// after the window has told it that its system window is gone.
#include <memory>
#include <string>

#include "editor/app/bgra_image.h"
#include "editor/app/editor_settings.h"
#include "editor/app/editor_theme.h"
#include "editor/app/session_link.h"
#include "editor/app/window_listener.h"
#include "platform/fs/trash.h"
#include "platform/window/window.h"

class CEditorHostApp;

class CEditorWindow {
 public:
  CEditorWindow();
  ~CEditorWindow();
  CEditorWindow(const CEditorWindow&) = delete;
  CEditorWindow& operator=(const CEditorWindow&) = delete;

  // The system window and its children; true at once when they exist already.
  bool Create(HINSTANCE instance, const EditorTheme* theme, uikit::IconCache* icons, editorsettings::EditorPrefs* prefs,
              CEditorHostApp* app);
  // A document from a shared image (a new image, an image from the host).
  bool OpenSharedImage(std::shared_ptr<SBgraImage> image, const std::wstring& name);
  // A document from the viewer session's pixels, moved in.
  bool OpenImage(EditorSession& session, const std::wstring& name);
  // A document from an image file.
  bool OpenFile(const std::wstring& path);
  // The first show with its placement; later calls show and activate.
  void ShowPlaced();
  // Restores, shows and brings the window to the front.
  void Activate();
  // The host closes the window without a question (deferred while saving).
  void CloseByOwner();
  // The document has changes not saved.
  bool IsModified() const;
  // The document's image size.
  SIZE ImageSize() const;

  HWND Hwnd() const { return hwnd; }

  HWND hwnd = nullptr;
  CEditorWindowListener* listener = nullptr;
  // Full path of the file the document was opened from; empty for images from memory.
  std::wstring filePath;
  // The file the last save wrote.
  std::wstring lastCopyPath;
  // That file as the editor knows it (device, inode, size, modification time); the viewer's
  // note that it rewrote the copy renews it.
  plat::FileIdentity lastCopyIdentity;
  // The output path forced by --out-file.
  std::wstring forcedOutputPath;
  // The name shown in the title for a viewer session until the first save.
  std::wstring sessionDisplayName;
  // The viewer's source file, which no save may overwrite.
  std::wstring protectedSource;
  // A save is running.
  bool saving = false;
};
