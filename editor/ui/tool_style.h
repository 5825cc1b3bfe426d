#pragma once
// The style of one tool and its text record in EditorStyles; the tools by index and name.
#include <string>
#include <vector>

#include "platform/window/gdi.h"

inline constexpr int kToolCount = 14;
// 0 Select, 1 Pen, 2 Highlighter, 3 Line, 4 Arrow, 5 Rect, 6 Ellipse, 7 Number, 8 Text,
// 9 Eraser, 10 Emoji, 11 Mosaic, 12 Blur, 13 Crop.
const wchar_t* ToolName(int tool);
// The tool of that name, ignoring case; -1 for an unknown name.
int ToolFromName(const std::wstring& name);

struct ToolStyle {
  COLORREF color = RGB(235, 51, 36);
  int thickness = 4;
  int textSize = 16;
  int strength = 1;
  int opacity = 255;
  COLORREF fillColor = RGB(255, 255, 255);
  int fillOpacity = 0;
  bool fillSwitch = false;
  int emojiIndex = 0;
  std::wstring fontName = L"Segoe UI";
  bool bold = false, italic = false, underline = false, strikeout = false;
  int align = 0;
  bool textBackground = false;

  // The defaults of the tool.
  static ToolStyle Defaults(int tool);
  // The thickness range and the property bar's scale of the tool.
  static void ThicknessRange(int tool, int& min, int& max, int& scale);
  // The record; empty for a tool outside 0..13.
  static std::wstring Format(int tool, const ToolStyle& style);
  // All or nothing: `out` is written only when every field is valid.
  static bool Parse(int tool, const std::wstring& record, ToolStyle& out);
};

namespace editorstyle {
// The pieces between "|" separators, empty pieces included, appended to out.
void SplitFields(const std::wstring& text, std::vector<std::wstring>& out);
}  // namespace editorstyle
