#pragma once
// The canvas child of the editor window: the document shown at a zoom, scrolled, and the
// user's pointer and keys turned into document edits.
#include <string>

#include "editor/app/editor_document.h"
#include "editor/app/editor_theme.h"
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

class CEditorCanvas {
 public:
  static LRESULT StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // Releases the window's drawing objects and forgets the window.
  void Destroy();
  void SetZoomPercent(int percent);
  void FitToWindow();
  // Ends the text being typed, keeping it or not.
  void CommitTextEdit(bool keep);
  void SetTool(int newTool);
  void OnDocumentReset();
  // What is selected: 0 nothing; above 2 a stroke or shape.
  int SelectionCategory() const;
  // A copy of the annotation's style with its sizes in the units the user sees.
  SAnnotation ToUiStyle(const SAnnotation& annotation) const;
  // A width in those units as image pixels for the kind.
  int ToImageWidth(int kind, int uiWidth) const;
  // The crop rectangle taken into the document, or dropped with the Select tool back.
  void ApplyCrop();
  void CancelCrop();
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

  HWND hwnd = nullptr;
  HINSTANCE hinstance = nullptr;
  const EditorTheme* theme = nullptr;
  CEditorDocument* document = nullptr;
  CEditorCanvasListener* listener = nullptr;
  float zoom = 1.0f;
  bool fitMode = false;
  int tool = 0;
  COLORREF color = 0x2433EB;
  int strokeWidth = 4;
  int textSize = 16;
  int regionStrength = 1;
  std::uint8_t opacity = 255;
  COLORREF textBgColor = 0xFFFFFF;
  std::uint8_t textBgOpacity = 0;
  std::wstring emojiText;
  std::wstring fontName;
  bool bold = false, italic = false, underline = false, strikeout = false;
  int textAlign = 0;
  bool textBgBox = false;
  int selected = -1;
};
