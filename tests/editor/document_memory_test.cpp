// A document whose allocations fail: the failure is logged and the document stays as it was,
// or (for the history) the edit goes on without its undo step.
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/base/editor_log.h"
#include "editor/document/editor_document.h"
#include "tests/editor/alloc_fail.h"
#include "tests/editor/editor_files.h"

namespace {

// Loads a 512x512 document and then repeats large edits while big allocations are made to throw.
// Each guard lives in an inner block, so memory works again before the log and the document are
// checked. A load or blur must fail and leave the document alone, while a mosaic succeeds at the
// price of its undo history.
SBgraImage Image(int w, int h, std::uint8_t fill) {
  SBgraImage img;
  img.width = w;
  img.height = h;
  img.stride = 4 * w;
  img.pixels.assign(static_cast<std::size_t>(img.stride) * h, fill);
  return img;
}

class EditorDocumentMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    editortest::ClearLogFolder();
    setenv("PELLAVO_EDITOR_LOG", "1", 1);
    editorlog::Start();
    ASSERT_TRUE(doc_.LoadFromPixels(Image(512, 512, 7), L"doc"));
  }
  void TearDown() override { editorlog::Close(); }
  CEditorDocument doc_;
};

TEST_F(EditorDocumentMemory, ALoadWithoutMemoryLeavesTheDocument) {
  // Built before the guard is armed, since its own 4 MiB buffer would otherwise throw here.
  const SBgraImage big = Image(1024, 1024, 9);
  {
    editortest::FailLargeAllocations fail(1 << 20);
    EXPECT_FALSE(doc_.LoadFromPixels(big, L"big"));
  }
  EXPECT_TRUE(editortest::HasMessage("[Editor] 문서 열기 실패 — 메모리 부족 (1024x1024)"));
  EXPECT_EQ(doc_.raster.width, 512);
  EXPECT_EQ(doc_.name, L"doc");
  EXPECT_EQ(doc_.raster.pixels[0], 7);
}

TEST_F(EditorDocumentMemory, ABlurWithoutMemoryChangesNothing) {
  const int revision = doc_.revision;
  {
    // The limit of 64 KiB is far below the 1 MiB that 512 x 512 pixels of 4 bytes take.
    editortest::FailLargeAllocations fail(64 * 1024);
    EXPECT_FALSE(doc_.Blur(RECT{0, 0, 512, 512}, 4));
  }
  EXPECT_TRUE(editortest::HasMessage("[Editor] 흐림 실패 — 메모리 부족 (512x512)"));
  EXPECT_EQ(doc_.revision, revision);
  EXPECT_TRUE(doc_.undo.empty());
}

TEST_F(EditorDocumentMemory, ASnapshotWithoutMemoryDropsTheHistoryAndTheEditGoesOn) {
  SAnnotation a;
  a.points = {{1, 1}};
  // Gives the history one step, so that its loss can be seen below.
  doc_.AddAnnotation(a);
  ASSERT_EQ(doc_.undo.size(), 1u);
  {
    editortest::FailLargeAllocations fail(64 * 1024);
    // True although the snapshot failed: running out of memory for undo must not block the edit.
    EXPECT_TRUE(doc_.Mosaic(RECT{0, 0, 512, 512}, 8));
  }
  EXPECT_TRUE(editortest::HasMessage("[Editor] 이력 스냅샷 메모리 부족 (512x512) — 이력 전부 폐기 (되돌릴 수 없음)"));
  EXPECT_TRUE(doc_.historyLost);
  EXPECT_TRUE(doc_.undo.empty());
  EXPECT_EQ(doc_.annotations.size(), 1u);
}

}  // namespace
