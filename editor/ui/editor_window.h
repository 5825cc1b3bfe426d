#pragma once
// One top-level editor window: one image document with its title bar, toolbar, canvas and
// status bar. The host creates it, opens a document in it, shows it, and deletes the object
// after the window has told it that its system window is gone.
#include <cstdint>
#include <memory>
#include <string>

#include "editor/base/editor_settings.h"
#include "editor/document/bgra_image.h"
#include "editor/document/editor_document.h"
#include "editor/session/session_link.h"
#include "editor/ui/canvas/editor_canvas.h"
#include "editor/ui/kit/editor_theme.h"
#include "editor/ui/kit/icon_cache.h"
#include "editor/ui/kit/ui_kit.h"
#include "editor/ui/panels.h"
#include "editor/ui/tool_style.h"
#include "editor/ui/toolbar/editor_toolbar.h"
#include "editor/ui/window_listener.h"
#include "platform/fs/trash.h"
#include "platform/window/window.h"

// The window class by which the viewer and the other editor processes find an editor window.
inline constexpr const wchar_t* kEditorWindowClass = L"PellavoEditor_Editor";
inline constexpr const wchar_t* kEditorCanvasClass = L"PellavoEditor_EditorCanvas";
// The test harness's command message.
constexpr UINT kMsgTestCommand = WM_APP + 106;

class CEditorWindow : public CTitleBarListener, public CEditorToolbarListener, public CEditorCanvasListener {
 public:
  CEditorWindow();
  ~CEditorWindow() override;
  CEditorWindow(const CEditorWindow&) = delete;
  CEditorWindow& operator=(const CEditorWindow&) = delete;

  // The system window and its children, telling app of its life; true at once when they exist
  // already.
  bool Create(HINSTANCE instance, const EditorTheme* theme, uikit::IconCache* icons, editorsettings::EditorPrefs* prefs,
              CEditorWindowListener* app);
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
  // The document holds edits no file has (a kept document opened again).
  void MarkModified();
  // The document's image size.
  SIZE ImageSize() const;

  HWND Hwnd() const { return hwnd; }

  // CTitleBarListener
  void OnMinimize() override;
  void OnMaximizeRestore() override;
  void OnClose() override;
  // CEditorToolbarListener
  void OnToolbarCommand(int item) override;
  void OnColorChanged(COLORREF color) override;
  void OnThicknessChanged(int value) override;
  void OnTextSizeChanged(int size) override;
  void OnStrengthChanged(int level) override;
  void OnRegionModeChanged(bool blur) override;
  void OnCropCommand(bool apply) override;
  void OnOpacityChanged(int alpha) override;
  void OnFillColorChanged(COLORREF color) override;
  void OnFillOpacityChanged(int alpha) override;
  void OnEmojiChanged(int index) override;
  void OnFontChanged(const std::wstring& face) override;
  void OnTextStyleChanged(bool bold, bool italic, bool underline, bool strikeout) override;
  void OnAlignChanged(int align) override;
  void OnTextBackgroundChanged(bool on) override;
  void OnNumberReset() override;
  void OnSliderReleased() override;
  // CEditorCanvasListener
  void OnDocumentChanged() override;
  void OnCursorMoved(int x, int y) override;
  void OnZoomChanged(int percent) override;
  void OnCropChanged(bool active, const RECT* rect) override;
  void OnToolChanged(int tool) override;
  void OnTextSelectionChanged(const SAnnotation* style) override;
  void OnShapeSelectionChanged(const SAnnotation* style) override;

  static LRESULT StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);

  // Commands.
  void CopyToClipboard();
  void Flip(bool vertical);
  void ResizeImage();

  // Layout, title and status bar.
  void Layout();
  void UpdateTitle();
  void UpdateCommandStates();
  void PaintStatusBar(HDC dc);
  // Widens the window to what the toolbar needs (within 90 % of the work area).
  void FitWidthToToolbar();

  // Tool styles.
  void ResetToolStyles();
  void SelectTool(int tool);
  void ApplyToolStyle(int tool);
  void ShowToolStyle(int tool);
  void ShowAnnotationStyle(const SAnnotation& annotation);
  void ShowTextStyle();
  void TakeTextStyle(const SAnnotation& annotation);
  int StyleContextKind();
  void UpdatePropertyContext();
  bool ApplyStyleToSelection(unsigned mask, const SAnnotation& style, int mergeId);
  void BindFillSwitch(int tool);
  void StoreFillSwitch();
  void SaveToolStyle(int tool);
  int FlushPendingStyles();
  void ReloadStylesIfChanged();

  // Saving, Save As and printing.
  void Save();
  bool SaveTo(const std::wstring& path, int quality, bool failIfExists);
  std::wstring EditCopyPath(const std::wstring& base);
  void ReportSaveFailure(const std::wstring& path, std::uint32_t error);
  void SaveAs();
  // 1 a file was chosen (path and ext set, name updated), 0 cancelled, -1 failed.
  int ShowSaveDialog(std::wstring& name, std::wstring& path, std::wstring& ext);
  void Print();

  // Placement.
  void SavePlacement();
  bool FindSavedPlacement(RECT& out, bool& maximized);
  bool CascadeFromOthers(RECT& rect, HMONITOR monitor);

  HWND hwnd = nullptr;
  HINSTANCE hinstance = nullptr;
  const EditorTheme* theme = nullptr;
  uikit::IconCache* iconCache = nullptr;
  editorsettings::EditorPrefs* prefs = nullptr;
  CEditorWindowListener* listener = nullptr;
  UINT dpi = 96;
  CTitleBar titleBar;
  uikit::Tooltip captionTooltip;
  int tooltipButton = -1;
  CEditorToolbar toolbar;
  CEditorCanvas canvas;
  CEditorDocument document;
  RECT statusRect{0, 0, 0, 0};
  RECT zoomOutRect{0, 0, 0, 0}, zoomInRect{0, 0, 0, 0}, fitRect{0, 0, 0, 0};
  POINT cursorPos{-1, -1};
  int zoomPercent = 100;
  bool closing = false;
  int currentTool = 1;
  bool rasterIsBlur = false;
  ToolStyle styles[kToolCount];
  std::int64_t openStartQpc = 0;
  bool firstPaintPending = false;
  // Full path of the file the document was opened from; empty for images from memory.
  std::wstring filePath;
  // The file the last save wrote.
  std::wstring lastCopyPath;
  // That file as the editor knows it (device, inode, size, modification time); the viewer's
  // note that it rewrote the copy renews it.
  plat::FileIdentity lastCopyIdentity;
  int lastCopyQuality = -1;
  // The output path forced by --out-file.
  std::wstring forcedOutputPath;
  // The name shown in the title for a viewer session until the first save.
  std::wstring sessionDisplayName;
  // The viewer's source file, which no save may overwrite.
  std::wstring protectedSource;
  // A save is running.
  bool saving = false;
  bool shutdownBlocked = false;
  bool sessionEnding = false;
  int statusHover = 0;
  std::wstring statusFlash;
  RECT normalRect{0, 0, 0, 0};
  bool placementReady = false;
  bool lastMaximized = false;
  bool fitOnRestore = false;
  bool restoringTool = false;
  int restoredStyleCount = 0;
  const wchar_t* placementSource = L"";
  std::wstring restoredToolName;
  std::uint32_t pendingStyleSaves = 0;
  std::uint32_t stylesGeneration = 0;
  std::wstring savedStyleText[kToolCount];
  int propertyTool = 14;

 private:
  // The steps of Create: the frame on the cursor's monitor, the title bar's record, the
  // toolbar and canvas children, and the tools' styles as stored.
  bool CreateFrame();
  void PrepareTitleBar();
  bool CreateToolbarAndCanvas();
  void RestoreToolStyles();
  // Commits the text box and leaves the Crop tool.
  void LeaveEditing();
  void RefreshAfterDocumentChange();
  void StepHistory(bool redoStep);
  void RotateImage();
  void ClearAll();
  void NewImage();
  // Saves the tool's style after the 300-ms pause (at once without a system window).
  void DeferStyleSave(int tool);
  void AfterOpen();
  void ResetIdentity();
  // Store the Outline/Fill switch, save the styles and the placement, tell the host, destroy.
  void RunClosingSteps();
  void LogCloseReason(const wchar_t* reason);
  // The close of a session end: a document still modified is kept for the next start first.
  void CloseForSessionEnd();
  void HideCaptionTooltip();
  void UpdateTooltipHover();
  bool HandleShortcut(WPARAM key);
  void ZoomBy(bool in);
  void RepaintStatusBar();
  void PaintWindow();
  void LogFirstPaint();
  LRESULT HitTestNonClient(LPARAM lParam);
  LRESULT OnQueryEndSession(LPARAM flags);
  void OnEndSession(WPARAM ending, LPARAM flags);
  void OnShutdownPrompt();
  void OnCloseMessage();
  bool OnRegisteredMessage(UINT msg, WPARAM wParam, LRESULT& result);
  void OnNcActivate(bool active);
  void OnNcMouseMove(LPARAM lParam);
  bool OnNcButton(bool down, WPARAM hit, LPARAM lParam);
  void OnNcMouseLeave();
  void OnMouseMove(LPARAM lParam);
  void OnLeftButtonDown(LPARAM lParam);
  void OnLeftButtonUp(LPARAM lParam);
  void OnMouseLeave();
  bool OnSetCursor(LPARAM lParam);
  bool OnTimer(WPARAM id);
  void OnActivate(WPARAM state);
  void OnSize(WPARAM kind);
  void OnGetMinMaxInfo(MINMAXINFO* mmi);
  void OnDpiChanged(WPARAM dpis, const RECT* suggested);
  void OnDisplayChange();
  void OnDestroy();
  void OnNcDestroy();
  void BlockShutdown(const wchar_t* reason);
  void UnblockShutdown();
  int ToolbarHeight() const;
};
