#pragma once
// A canvas window of its own under a plain top-level window, a document of one colour, and a
// listener that records what the canvas reports; input goes in as window messages.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/ui/canvas/editor_canvas.h"

namespace canvastest {

struct RecordingListener : CEditorCanvasListener {
  int documentChanged = 0;
  std::vector<int> zooms;
  std::vector<int> tools;
  std::vector<bool> crops;
  RECT lastCrop{0, 0, 0, 0};
  int textSelections = 0;
  int shapeSelections = 0;
  POINT cursor{-2, -2};
  void OnDocumentChanged() override { ++documentChanged; }
  void OnCursorMoved(int x, int y) override { cursor = POINT{x, y}; }
  void OnZoomChanged(int percent) override { zooms.push_back(percent); }
  void OnCropChanged(bool active, const RECT* rect) override {
    crops.push_back(active);
    if (rect) lastCrop = *rect;
  }
  void OnToolChanged(int tool) override { tools.push_back(tool); }
  void OnTextSelectionChanged(const SAnnotation*) override { ++textSelections; }
  void OnShapeSelectionChanged(const SAnnotation*) override { ++shapeSelections; }
};

// A test with the editor's log on and emptied first.
class LoggedTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

class CanvasHost {
 public:
  // A canvas of cw × ch client pixels showing a w × h image of one colour (B, G, R, A).
  CanvasHost(int cw, int ch, int w, int h, std::uint32_t bgra = 0xFFFFFFFFu, bool alpha = false);
  ~CanvasHost();
  CEditorCanvas canvas;
  CEditorDocument document;
  RecordingListener listener;
  HWND parent = nullptr;

  // The client point of an image point (its pixel's top-left corner).
  POINT Client(POINT image) const;
  void Down(POINT client, WPARAM keys = MK_LBUTTON);
  void Move(POINT client, WPARAM keys = MK_LBUTTON);
  void Up(POINT client);
  // A drag in image coordinates through a few moves.
  void Drag(POINT from, POINT to, WPARAM keys = MK_LBUTTON, int steps = 4);
  void Click(POINT image);
  void Key(UINT vk);
  // Paints now and returns the paint's cache state.
  std::wstring PaintNow();
  // The back buffer's pixel (B, G, R, A) at a client point.
  std::uint32_t Pixel(POINT client) const;
  void Pump();
};

}  // namespace canvastest
