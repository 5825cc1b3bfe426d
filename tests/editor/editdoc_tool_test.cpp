// pellavo-editdoc: the document's state line after runs of edits, failed edits reported
// with the run going on, hits printed, and the written picture against ImageMagick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/editor/editor_files.h"
#include "tests/editor/raster_image.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

// What one run of the tool gives back. The picture stays default-made when OUT cannot be read as
// PAM, and EditDoc has already recorded that failure.
struct ToolRun {
  std::string output;
  SBgraImage picture;
};

// Each call works in its own temporary folder, so runs never see each other's pictures. The checks
// inside are EXPECT rather than ASSERT because a fatal gtest check cannot be used in a function
// that returns a value.
ToolRun EditDoc(const SBgraImage& in, const std::vector<std::string>& ops, const std::vector<std::string>& env = {}) {
  const std::string dir = testenv::MakeTempDir("editdoc");
  editortest::WriteFile(dir + "/in.pam", editortest::ToPam(in));
  std::vector<std::string> args = {dir + "/in.pam", dir + "/out.pam"};
  args.insert(args.end(), ops.begin(), ops.end());
  std::vector<std::string> fullEnv = {"QT_QPA_PLATFORM=offscreen"};
  // The caller's settings come after the default one, and env lets the later of two equal names
  // win, so a test can override the platform too.
  fullEnv.insert(fullEnv.end(), env.begin(), env.end());
  const editortest::Outcome o = editortest::RunProgram("pellavo-editdoc", args, fullEnv);
  ToolRun r;
  r.output = o.output;
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_TRUE(editortest::FromPam(editortest::ReadFile(dir + "/out.pam"), r.picture)) << o.output;
  return r;
}

TEST(PellavoEditDoc, StateLinesAfterRunsOfEdits) {
  struct Case {
    std::vector<std::string> ops;
    std::vector<std::string> env;
    std::string want;
  };
  const SBgraImage white = editortest::Solid(40, 30, 0xFFFFFFFFu, false);
  // The images are 40x30, so each row can be traced by its counts. Row 1: undo takes back the crop
  // to 30x20, leaving the pen stroke as one undo step. Row 2: remove:2 is zero-based and takes
  // badge 3, so next falls back to 3. Row 3: rot leaves no annotations, so remove:0 adds no step,
  // and floor rises to 2 past the badge. Row 5: a side of 16384, a resize to the present size and
  // a crop around the whole picture all add no step.
  const Case cases[] = {
      {{"pen:4:FF0000:2,2;30,20", "crop:5,5,35,25", "undo"}, {}, "doc w=40 h=30 alpha=0 annotations=1 undo=1 redo=1 next=1 floor=1 lost=0"},
      {{"number:4:FF0000:1:5,5", "number:4:FF0000:2:15,5", "number:4:FF0000:3:25,5", "remove:2"},
       {},
       "doc w=40 h=30 alpha=0 annotations=2 undo=4 redo=0 next=3 floor=1 lost=0"},
      {{"number:4:FF0000:1:5,5", "rot", "remove:0"}, {}, "doc w=30 h=40 alpha=0 annotations=0 undo=2 redo=0 next=2 floor=2 lost=0"},
      {{"rot", "rot", "rot", "rot", "undo", "redo"}, {}, "doc w=40 h=30 alpha=0 annotations=0 undo=4 redo=0 next=1 floor=1 lost=0"},
      {{"resize:16384,10", "resize:40,30", "crop:-9,-9,99,99"}, {}, "doc w=40 h=30 alpha=0 annotations=0 undo=0 redo=0 next=1 floor=1 lost=0"},
      {{"mosaic:0,0,20,20,1", "blur:0,0,20,20,0", "undo"}, {}, "doc w=40 h=30 alpha=0 annotations=0 undo=1 redo=1 next=1 floor=1 lost=0"},
      {{"clear"}, {}, "doc w=40 h=30 alpha=0 annotations=0 undo=0 redo=0 next=1 floor=1 lost=0"},
  };
  for (const Case& c : cases) {
    const ToolRun r = EditDoc(white, c.ops, c.env);
    // Searching from the end picks the final state line. Only as many characters as the wanted
    // text has are compared, so anything printed after them does not matter.
    const std::size_t last = r.output.rfind("doc ");
    // Fatal, because substr with npos would throw.
    ASSERT_NE(last, std::string::npos) << r.output;
    EXPECT_EQ(r.output.substr(last, c.want.size()), c.want) << c.ops[0];
  }
}

TEST(PellavoEditDoc, FailedOpsAreReportedAndHitsPrinted) {
  const SBgraImage white = editortest::Solid(60, 40, 0xFFFFFFFFu, false);
  // The undo has to fail too: the malformed pen before it must not have left a step. The good
  // stroke runs along y=20 with half width 2, so tolerance 2 reaches y=24 and hits annotation 0,
  // while y=35 misses.
  const ToolRun r = EditDoc(white, {"bogus", "pen:x:FF0000:1,1", "undo", "pen:4:FF0000:5,20;55,20", "hit:30,24,2",
                                "hit:30,35,2", "resize:16384,10"});
  EXPECT_NE(r.output.find("op bogus failed\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("op pen failed\n"), std::string::npos);
  EXPECT_NE(r.output.find("op undo failed\n"), std::string::npos);
  EXPECT_NE(r.output.find("op resize failed\n"), std::string::npos);
  EXPECT_NE(r.output.find("hit=0\nhit=-1\n"), std::string::npos) << r.output;
  EXPECT_EQ(editortest::PixelAt(r.picture, 30, 20), 0xFFFF0000u);  // the stroke burnt into the written picture
}

TEST(PellavoEditDoc, ATransparentPictureKeepsItsAlphaAndTurnsLikeImageMagick) {
  ASSERT_TRUE(testtool::RequireTool("convert"));
  const SBgraImage src = editortest::Random(13, 9, 21, 1);
  const ToolRun r = EditDoc(src, {"rot", "fliph"});
  SBgraImage want;
  ASSERT_TRUE(editortest::Magick(src, {"-rotate", "90", "-flop"}, want));
  EXPECT_EQ(editortest::Packed(r.picture), editortest::Packed(want));
  EXPECT_NE(r.output.find("alpha=1"), std::string::npos);
  const ToolRun clear = EditDoc(editortest::Solid(20, 20, 0, true), {"pen:2:FF0000:1,1;5,1"});
  // Far from the stroke the pixel stays fully transparent, but its colour comes back as white
  // although the input's was 0.
  EXPECT_EQ(editortest::PixelAt(clear.picture, 15, 15), 0x00FFFFFFu);
}

TEST(PellavoEditDoc, ASnapshotOverTheSingleLimitDropsTheHistory) {
  const SBgraImage big = editortest::Solid(4000, 3000, 0xFF808080u, false);
  // At four bytes a pixel, 4000 x 3000 takes 48,000,000 bytes, well above the 16 MB budget, so the
  // turn cannot be undone and lost becomes 1.
  const ToolRun r = EditDoc(big, {"rot"}, {"PELLAVO_EDITOR_HISTORY_BUDGET_MB=16"});
  EXPECT_NE(r.output.find("undo=0 redo=0 next=1 floor=1 lost=1"), std::string::npos) << r.output;
}

}  // namespace
