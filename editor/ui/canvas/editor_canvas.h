#pragma once
// The canvas child of the editor window: the document shown at a zoom, scrolled, and the
// user's pointer and keys turned into document edits.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/document/editor_document.h"
#include "editor/ui/kit/editor_theme.h"
#include "platform/window/window.h"

class CEditorCanvasListener {
 public:
  virtual ~CEditorCanvasListener() = default;
  virtual void OnDocumentChanged() = 0;
  virtual void OnCursorMoved(int x, int y) = 0;
  virtual void OnZoomChanged(int percent) = 0;
  virtual void OnCropChanged(bool active, const RECT* rect) = 0;
  virtual void OnToolChanged(int tool) = 0;
  virtual void OnTextSelectionChanged(const SAnnotation* style) = 0;
  virtual void OnShapeSelectionChanged(const SAnnotation* style) = 0;
};

// The tools; the same numbers are the annotation kinds.
enum EditorTool : int {
  kToolSelect = 0,
  kToolPen = 1,
  kToolHighlighter = 2,
  kToolLine = 3,
  kToolArrow = 4,
  kToolRect = 5,
  kToolEllipse = 6,
  kToolNumber = 7,
  kToolText = 8,
  kToolEraser = 9,
  kToolEmoji = 10,
  kToolMosaic = 11,
  kToolBlur = 12,
  kToolCrop = 13,
};

// A box turned about its centre, in image units: a positive angle turns clockwise on the
// screen, so a local offset (u, v) lies at (u·cos a - v·sin a, u·sin a + v·cos a).
struct RotatedBox {
  float cx = 0, cy = 0;
  float hw = 0, hh = 0;
  float angle = 0;
};

// The frame of a shape's point handles in image pixels: its first and last point and the box
// of all its points (right and bottom the largest coordinates).
struct ShapeFrame {
  POINT first{0, 0};
  POINT last{0, 0};
  LONG left = 0, top = 0, right = 0, bottom = 0;
  // Where a handle sits (midpoints as exact halves); false for a number that is no handle.
  bool HandlePosition(int handle, float& x, float& y) const;
};

// Sizes a text box's EDIT to its text as the annotation renderer measures it: grown with the
// text (wrapPx < 1, at most maxWidth when that is positive) or wrapped at wrapPx, and as high
// as its lines.
void AutoSizeTextEdit(HWND edit, int fontPx, int margin, int wrapPx, int maxWidth);

// Keeps the image point under a client anchor in place across a zoom change (the caller
// clamps the new offsets).
void KeepAnchorOnZoom(int imageW, int imageH, SIZE client, POINT anchor, float oldZoom, float newZoom, int* scrollX,
                      int* scrollY);
// A message the canvas does not handle, handed to its parent (one level deep at most).
LRESULT ForwardToParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

class CEditorCanvas {
 public:
  CEditorCanvas();
  ~CEditorCanvas();
  CEditorCanvas(const CEditorCanvas&) = delete;
  CEditorCanvas& operator=(const CEditorCanvas&) = delete;

  static LRESULT StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // Releases the window's drawing objects and forgets the window.
  void Destroy();

  // --- View ---
  void SetZoomPercent(int percent);
  void FitToWindow();
  void OnWheel(short delta, UINT keys, POINT screen, bool horizontal);
  RECT ImageRectInClient() const;
  void ClampScroll();
  void UpdateScrollBars();
  int HitTestAt(POINT client) const;
  void NotifySelection();
  int StyleScale() const;
  int ToImageWidth(int kind, int uiWidth) const;
  // A copy of the annotation's style with its sizes in the units the user sees.
  SAnnotation ToUiStyle(const SAnnotation& annotation) const;
  static float NumberRadiusBase() { return 13.0f; }
  void SetTool(int newTool);
  void OnDocumentReset();
  // What is selected: 0 nothing, 1 emoji, 2 text, 3 line or arrow, 4 rectangle or ellipse,
  // 5 a stroke with an extent, 6 a number or a one-point stroke.
  int SelectionCategory() const;

  // --- Drawing style ---
  // The drawing style the property bar sets; a selected or edited text follows.
  void SetColor(COLORREF c);
  void SetTextSize(int size);
  void SetOpacity(int alpha);
  void SetTextBgColor(COLORREF c);
  void SetTextBgOpacity(int alpha);
  void SetFontName(const std::wstring& face);
  void SetFontFlags(bool bold, bool italic, bool underline, bool strikeout);
  void SetTextAlign(int align);
  void SetTextBgBox(bool on);

  // A selected Text takes the style when it differs in any text field.
  void ApplyTextStyleToSelection(const SAnnotation& style);
  // The tool style as a Text annotation template.
  SAnnotation CurrentTextStyle() const;

  // --- Text box ---
  // Ends the text being typed, keeping it or not.
  void CommitTextEdit(bool keep);
  void BeginTextEdit(POINT anchorImage, int index);
  void AddTextAnnotation(POINT anchor, const std::wstring& text);
  void LayoutTextEdit();
  void ScrollCaretIntoView();
  void RestyleTextEdit();
  // Keeps a Text's box inside the image (keepX: its anchor's x stays, the box wraps instead).
  bool ClampTextToImage(SAnnotation& text, bool keepX) const;
  // Corrects a move of a selected Text so that it stays inside the image.
  bool ClampMoveDelta(int& dx, int& dy) const;
  // The colours of the text box's EDIT (WM_CTLCOLOREDIT): its brush.
  HBRUSH TextEditColours(HDC dc);

  // --- Selection handles ---
  bool HandlesActive() const;
  bool SelectionBox(RotatedBox& out) const;
  POINT BoxHandlePoint(const RotatedBox& box, int handle) const;
  POINT BoxHandleAnchor(const RotatedBox& box, int handle, bool textBox) const;
  int HandleAt(POINT client) const;
  // The press on handle h of the selection.
  void BeginHandleDrag(int h, POINT client);
  void DragHandle(POINT client, bool shift);
  void EndHandleDrag();
  LPCWSTR HandleCursor(int handle) const;
  void PaintSelectionHandles(HDC dc);
  // Delete, Backspace and the arrows on the selection; false when the key is not theirs.
  bool OnSelectionKey(UINT vk, bool shift);
  bool ShapeGeometry(ShapeFrame& out) const;
  bool ShapeHandleShown(int category, const ShapeFrame& frame, int handle) const;
  int ShapeHandleAt(POINT client) const;
  void PaintShapeHandles(HDC dc, int category);
  void DragShapeHandle(POINT client, bool shift);
  void EndShapeHandleDrag();

  // --- Painting ---
  void Paint();
  void PaintImage(HDC dc, const CEditorDocument& doc, POINT origin, const RECT& clip);
  void PaintCheckerboard(HDC dc, const RECT& r);
  void PaintAnnotations(HDC dc);

  // --- Pointer input ---
  void OnLButtonDown(POINT client);
  void OnMouseMove(POINT client, UINT modifiers);
  void OnLButtonUp(POINT client);
  void BeginStroke(POINT image, POINT client);
  void ExtendStroke(POINT image, POINT client, bool shift);
  void FinishStroke(POINT client);
  void PlaceNumber(POINT image);
  void PlaceEmoji(POINT image);
  bool IsOverSelection(POINT client) const;
  bool TryBeginMoveSelected(POINT client, POINT image);

  // --- Region tools ---
  void ApplyRegionOperation();
  void PaintRegionRect(HDC dc);
  void PaintCropOverlay(HDC dc);
  void BeginCrop();
  RECT CropHandleRect(int handle) const;
  int CropHandleAt(POINT client) const;
  void DragCrop(POINT image);
  void ApplyCrop();
  void CancelCrop();

  // --- Keys and cursor ---
  bool OnKeyDown(UINT vk);
  void UpdateCursor();

  HWND hwnd = nullptr;
  HWND textEdit = nullptr;
  HBRUSH textBgBrush = nullptr;
  // The text box's background when the text has no background box of its own.
  HBRUSH textContrastBrush = nullptr;
  std::int32_t textFontPx = 0;
  HINSTANCE hinstance = nullptr;
  const EditorTheme* theme = nullptr;
  CEditorDocument* document = nullptr;
  CEditorCanvasListener* listener = nullptr;
  float zoom = 1.0f;
  bool fitMode = false;
  std::int32_t fitImageW = 0, fitImageH = 0;
  std::int32_t scrollX = 0, scrollY = 0;
  HBITMAP backBuffer = nullptr;
  void* backBufferBits = nullptr;
  SIZE backBufferSize{0, 0};
  // The scaled copy of the raster: premultiplied for an image with alpha.
  HBITMAP cacheDib = nullptr;
  void* cacheBits = nullptr;
  SIZE cacheSize{0, 0};
  RECT cacheRect{0, 0, 0, 0};
  float cacheZoom = 0;
  std::int32_t cacheRevision = 0;
  const void* cachePixels = nullptr;
  bool cacheAlpha = false;
  bool cacheFull = false;
  const wchar_t* cacheState = L"none";
  double cacheBuildMs = 0;
  std::int32_t tool = 0;
  COLORREF color = 0x2433EB;
  std::int32_t strokeWidth = 4;
  std::int32_t textSize = 16;
  std::int32_t regionStrength = 1;
  std::uint8_t opacity = 255;
  COLORREF textBgColor = 0xFFFFFF;
  std::uint8_t textBgOpacity = 0;
  std::wstring emojiText;
  std::wstring fontName;
  bool bold = false, italic = false, underline = false, strikeout = false;
  std::int32_t textAlign = 0;
  bool textBgBox = false;
  bool drawing = false;
  SAnnotation inProgress;
  double strokeStartX = 0, strokeStartY = 0;
  bool strokeMoved = false;
  bool rasterDrag = false;
  std::int32_t dragStartX = 0, dragStartY = 0;
  RECT rasterRect{0, 0, 0, 0};
  std::int32_t selected = -1;
  bool moving = false;
  std::int32_t handleDrag = -1;
  std::int32_t hoverHandle = -1;
  SAnnotation handleOrig;
  std::int32_t dragSize = 0, dragBoxW = 0, dragBoxH = 0;
  float dragAngle = 0;
  float grabOffset[2] = {0, 0};
  POINT dragFirstPoint{0, 0};
  std::vector<POINT> dragPoints;
  std::int32_t dragCurX = 0, dragCurY = 0;
  std::int32_t textEditIndex = -1;
  std::int32_t announcedText = -1;
  std::int32_t announcedShape = -1;
  POINT textAnchor{0, 0};
  std::int32_t textWrapWidth = 0;
  RECT cropRect{0, 0, 0, 0};
  std::int32_t cropHandle = -1;
  RECT cropAtPress{0, 0, 0, 0};
  std::int32_t cropPressX = 0, cropPressY = 0;
  bool panning = false;
  POINT panLast{0, 0};
  bool spaceHeld = false;

 private:
  bool ValidDocument() const;
  int Dip(int n) const;
  // The style of the text being edited: the Text at textEditIndex, else the tool's.
  SAnnotation EditedStyle() const;
  int TextMargin() const;
  // The text box's top-left corner in client pixels for the current view.
  POINT TextBoxPosition() const;

  // The image pixel under a client point (floored).
  POINT ImagePoint(POINT client) const;
  bool InsideImage(POINT image) const;
  void Repaint();
  void ReleaseCaptureIfHeld();
  // Drops every gesture without a further document change.
  void CancelGestures();
  // The window procedure's handlers (canvas_proc.cpp).
  void OnSize(LPARAM lParam);
  bool OnKeyUp(WPARAM vk);
  void OnScroll(bool horizontal, WPARAM request);
  void OnLButtonDblClk(POINT p);
  void OnMButtonDown(POINT p);
  void OnMButtonUp();
  void OnCaptureChanged(HWND taker);
  void OnMouseLeave();
  void ReleaseCache();
  void EraseAtClient(POINT client, bool notify);
  void BeginMoving(POINT image);
  void SetToolSelectAfterCrop();
};
