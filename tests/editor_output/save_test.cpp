// Saving: the copy names, the lossy-WEBP sniff, the same-file rule, the decision between the
// window's copy and a new one, the forced output path, failures and the worker's message sort.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "editor/base/editor_lang.h"
#include "editor/base/editor_path.h"
#include "editor/ui/output/save_job.h"
#include "platform/sys/message_box.h"
#include "tests/editor_output/output_fixture.h"

using outputtest::Exists;
using outputtest::OutputTest;
using outputtest::Solid;

namespace {

// Builds a WEBP container of chunks filled with zeros: tag, size as four bytes with the lowest
// first, then the payload. An odd payload gets one byte of padding that its size doesn't count, so
// ICCP with 7 takes 8 bytes; a reader that skips 7 would lose the next tag.
std::string Riff(const std::vector<std::pair<std::string, std::uint32_t>>& chunks) {
  std::string body = "WEBP";
  for (const auto& [tag, size] : chunks) {
    body += tag;
    for (int i = 0; i < 4; ++i) body += static_cast<char>((size >> (8 * i)) & 0xFF);
    // A size of 100000 or more is written without its payload. That makes the chunk point past the
    // end of the data and spares the test an allocation of 2 GiB.
    if (size < 100000) body += std::string(size + (size & 1), '\0');
  }
  std::string out = "RIFF";
  // The outer size counts "WEBP" and the chunks but not the 8 bytes before them: one chunk of 30
  // gives 4 + 8 + 30 = 42.
  const std::uint32_t n = static_cast<std::uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
  return out + body;
}

}  // namespace

TEST(IsLossyWebp, FollowsTheChunksToTheFirstImageChunk) {
  struct Case {
    const char* what;
    std::string bytes;
    bool lossy;
  };
  // The first chunk that holds a picture decides. "VP8 " means lossy, "VP8L" and "ANMF" do not,
  // even when a "VP8 " chunk follows; other chunks are skipped by their padded size. The short
  // case passes its length of 12 because the text contains zero bytes, at which a plain literal
  // would end.
  const Case cases[] = {
      {"simple lossy", Riff({{"VP8 ", 30}}), true},
      {"lossless", Riff({{"VP8L", 30}}), false},
      {"extended lossy after ICCP and ALPH", Riff({{"VP8X", 10}, {"ICCP", 7}, {"ALPH", 12}, {"VP8 ", 30}}), true},
      {"animated", Riff({{"VP8X", 10}, {"ANIM", 6}, {"ANMF", 40}}), false},
      {"frame before image", Riff({{"VP8X", 10}, {"ANMF", 40}, {"VP8 ", 30}}), false},
      {"a chunk size past the end", Riff({{"VP8X", 0x7FFFFFF0u}}), false},
      {"too short", std::string("RIFF\x10\0\0\0WEBP", 12), false},
      {"not RIFF", std::string("RIFX") + Riff({{"VP8 ", 30}}).substr(4), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(editorpath::IsLossyWebpBytes(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()), c.lossy)
        << c.what;
  }
  // A lossy chunk beyond the first 64 KiB is never read.
  const std::string far = Riff({{"VP8X", 10}, {"EXIF", 70000}, {"VP8 ", 30}});
  const std::string dir = testenv::MakeTempDir("webp");
  editortest::WriteFile(dir + "/far.webp", far);
  // Here the "VP8 " chunk starts at 12 + 18 + 60008 = 60038, inside the first 65536 bytes; with
  // 70000 bytes of EXIF it starts at 70038, outside them.
  editortest::WriteFile(dir + "/near.webp", Riff({{"VP8X", 10}, {"EXIF", 60000}, {"VP8 ", 30}}));
  EXPECT_FALSE(editorpath::IsLossyWebp(plat::Utf8ToWide(dir + "/far.webp")));
  EXPECT_TRUE(editorpath::IsLossyWebp(plat::Utf8ToWide(dir + "/near.webp")));
  // A file that can't be read counts as not lossy rather than as an error.
  EXPECT_FALSE(editorpath::IsLossyWebp(plat::Utf8ToWide(dir + "/missing.webp")));
}

TEST(SameFile, ExactSpellingsLexicalPathsAndInodes) {
  const std::string dir = testenv::MakeTempDir("same");
  editortest::WriteFile(dir + "/photo.jpg", "x");
  editortest::WriteFile(dir + "/other.jpg", "y");
  ASSERT_EQ(link((dir + "/photo.jpg").c_str(), (dir + "/hard.jpg").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/photo.jpg").c_str(), (dir + "/soft.jpg").c_str()), 0);
  // The folder has to exist for "/sub/../photo.jpg" to resolve on disk as well as by its text.
  mkdir((dir + "/sub").c_str(), 0700);
  const std::wstring photo = plat::Utf8ToWide(dir + "/photo.jpg");
  struct Case {
    std::string other;
    bool same;
  };
  // Links count as the same file through the inode, while a name in other letter case is a
  // different file. An empty path matches nothing.
  const Case cases[] = {
      {dir + "/photo.jpg", true},       {dir + "/sub/../photo.jpg", true}, {dir + "//./photo.jpg", true},
      {dir + "/hard.jpg", true},        {dir + "/soft.jpg", true},         {dir + "/other.jpg", false},
      {dir + "/PHOTO.JPG", false},      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(editorpath::SameFile(photo, plat::Utf8ToWide(c.other)), c.same) << c.other;
}

TEST(SaveJob, SortsTheMessagesOfTheWait) {
  struct Case {
    UINT message;
    editorsave::PumpAction action;
  };
  using A = editorsave::PumpAction;
  // Painting and timers go on so that the window stays alive during a save, while input and close
  // requests are dropped because they would act on the document being written. Only the exact
  // message WM_APP + 0x6A is kept for later; its neighbour + 0x6B is dispatched as usual.
  const Case cases[] = {
      {WM_PAINT, A::Dispatch},    {WM_TIMER, A::Dispatch},     {WM_SETCURSOR, A::Dispatch}, {WM_SIZE, A::Dispatch},
      {WM_CLOSE, A::Discard},     {WM_KEYDOWN, A::Discard},    {WM_CHAR, A::Discard},       {WM_SYSKEYDOWN, A::Discard},
      {WM_LBUTTONDOWN, A::Discard}, {WM_MOUSEMOVE, A::Discard}, {WM_MOUSEWHEEL, A::Discard}, {0x020E, A::Discard},
      {0x00A1, A::Discard},       {0x00FF, A::Discard},        {WM_COMMAND, A::Discard},    {WM_SYSCOMMAND, A::Discard},
      {0x0119, A::Discard},       {0x0246, A::Discard},        {0x0312, A::Discard},        {0x0319, A::Discard},
      {WM_APP + 0x6A, A::Keep},   {WM_QUIT, A::Quit},          {WM_APP + 0x6B, A::Dispatch},
  };
  for (const Case& c : cases) {
    MSG m{};
    m.message = c.message;
    // Cast to int so that a failure prints readable numbers instead of the raw enum.
    EXPECT_EQ(static_cast<int>(editorsave::Classify(m)), static_cast<int>(c.action)) << std::hex << c.message;
  }
}

TEST_F(OutputTest, EditCopyPathNamesTheSiblingByTheSourceAndItsAlpha) {
  StartHost();
  CEditorWindow* w = Open(Write("seed.png", Solid(8, 8)));
  ASSERT_NE(w, nullptr);
  // Headers alone are enough, since the copy's name depends on the kind of the first image chunk
  // and not on a picture that can be decoded.
  editortest::WriteFile(dir_ + "/lossy.webp", Riff({{"VP8 ", 30}}));
  editortest::WriteFile(dir_ + "/lossless.webp", Riff({{"VP8L", 30}}));
  // A folder takes the name just as a file would, and so does the dangling link below, which a
  // check that follows links would report as free.
  mkdir((dir_ + "/taken-edit.jpg").c_str(), 0700);
  ASSERT_EQ(symlink((dir_ + "/nowhere").c_str(), (dir_ + "/dangling-edit.png").c_str()), 0);
  struct Case {
    std::string base;
    bool alpha;
    std::string copy;
  };
  // An "-edit" ending, with or without a number, is removed before a new one is added, so
  // holiday-edit3.jpg leads to holiday-edit.jpg and names don't pile up. "-editor" is no such
  // ending. When nothing is left the stem becomes "image", and the leading dot of .hidden doesn't
  // start an extension.
  const Case cases[] = {
      {"photo.jpg", false, "photo-edit.jpg"},
      {"holiday-edit3.jpg", false, "holiday-edit.jpg"},
      {"holiday-edit.jpeg", false, "holiday-edit.jpg"},
      {"shot-editor.jpg", false, "shot-editor-edit.jpg"},
      {"photo.jpg", true, "photo-edit.png"},
      {"pic.heic", false, "pic-edit.jpg"},
      {"scan.tif", false, "scan-edit.png"},
      {"lossy.webp", false, "lossy-edit.jpg"},
      {"lossless.webp", false, "lossless-edit.png"},
      {"-edit.png", false, "image-edit.png"},
      {".hidden", false, ".hidden-edit.png"},
      {"taken.jpg", false, "taken-edit2.jpg"},
      {"dangling.png", false, "dangling-edit2.png"},
  };
  for (const Case& c : cases) {
    // The alpha comes from the window's own picture and not from the path passed in, so it can be
    // switched here without reopening a file.
    w->document.raster.hasAlpha = c.alpha;
    EXPECT_EQ(W(w->EditCopyPath(plat::Utf8ToWide(dir_ + "/" + c.base))), dir_ + "/" + c.copy) << c.base;
  }
  // A name without a folder stays without one.
  EXPECT_EQ(W(w->EditCopyPath(L"noslash.png")), "noslash-edit.png");
}

TEST_F(OutputTest, SavesBesideTheSourceThenReplacesOnlyItsOwnCopy) {
  const std::string photo = Write("photo.jpg", Solid(64, 48));
  const std::string original = editortest::ReadFile(photo);
  CEditorWindow* w = Open(photo);
  ASSERT_NE(w, nullptr);
  Stroke(w);
  w->Save();
  const std::string copy = dir_ + "/photo-edit.jpg";
  ASSERT_TRUE(Exists(copy));
  EXPECT_EQ(editortest::ReadFile(photo), original);
  EXPECT_FALSE(w->document.modified);
  EXPECT_EQ(W(w->lastCopyPath), copy);
  // The copy is recorded with quality 92 although the fixture set the preference to 90.
  EXPECT_EQ(w->lastCopyQuality, 92);
  const std::string line = editortest::MessageStartingWith("[Editor] 저장 " + copy);
  EXPECT_NE(line.find("(jpg, "), std::string::npos) << line;
  EXPECT_NE(line.find(" KB)"), std::string::npos) << line;
  // The document takes on the name of the copy, yet the source keeps its bytes, and the next save
  // must still find its way to the same copy.
  EXPECT_EQ(W(w->document.name), copy);

  // Again: the same copy is replaced.
  Stroke(w);
  w->Save();
  EXPECT_FALSE(Exists(dir_ + "/photo-edit2.jpg"));
  EXPECT_FALSE(w->document.modified);

  // Another program rewrote the copy: it stays, the save makes photo-edit2.jpg.
  editortest::WriteFile(copy, "somebody else's bytes");
  Stroke(w);
  w->Save();
  EXPECT_EQ(editortest::ReadFile(copy), "somebody else's bytes");
  EXPECT_TRUE(Exists(dir_ + "/photo-edit2.jpg"));
  EXPECT_NE(editortest::MessageStartingWith("[Editor] 사본 교체 감지 — 남의 파일이라 새 사본으로 " + copy), "");

  // The window's copy is now photo-edit2.jpg; deleted, it is made again under its name.
  unlink((dir_ + "/photo-edit2.jpg").c_str());
  Stroke(w);
  w->Save();
  EXPECT_TRUE(Exists(dir_ + "/photo-edit2.jpg"));
  EXPECT_FALSE(Exists(dir_ + "/photo-edit3.jpg"));
  EXPECT_NE(editortest::MessageStartingWith("[Editor] 사본 없음 — 같은 이름으로 다시 만든다 " + dir_ + "/photo-edit2.jpg"), "");
}

TEST_F(OutputTest, AlphaGivesAPngCopyAndOverwriteWritesTheSourceOnlyForKnownTypes) {
  // The top byte 0x80 makes the picture half transparent, which a JPEG couldn't hold.
  CEditorWindow* w = Open(Write("clear.png", Solid(16, 16, 0x80FFFFFFu)));
  ASSERT_NE(w, nullptr);
  Stroke(w);
  w->Save();
  EXPECT_TRUE(Exists(dir_ + "/clear-edit.png"));

  CEditorWindow* o = Open(Write("own.png", Solid(16, 16)));
  ASSERT_NE(o, nullptr);
  o->prefs->overwrite = true;
  Stroke(o);
  o->Save();
  EXPECT_FALSE(Exists(dir_ + "/own-edit.png"));
  EXPECT_NE(editortest::MessageStartingWith("[Editor] 저장 " + dir_ + "/own.png (png, "), "");
  // Overwriting the source records no copy, so the second save below goes to the source again
  // instead of starting a sibling.
  EXPECT_TRUE(o->lastCopyPath.empty());
  o->Save();
  EXPECT_FALSE(Exists(dir_ + "/own-edit.png"));

  CEditorWindow* t = Open(Write("scan.tif", Solid(16, 16)));
  ASSERT_NE(t, nullptr);
  // The setting alone isn't enough: .tif is not a type the editor writes over, so the source stays
  // and a PNG copy appears beside it.
  t->prefs->overwrite = true;
  Stroke(t);
  t->Save();
  EXPECT_TRUE(Exists(dir_ + "/scan-edit.png"));
  EXPECT_NE(editortest::MessageStartingWith("[Editor] 덮어쓰기 설정 무시 — 모르는 확장자라 새 사본으로 "), "");
}

TEST_F(OutputTest, TheForcedOutputPathIsTakenUnlessUnknownOrTheSource) {
  const std::string photo = Write("photo.jpg", Solid(32, 32));
  CEditorWindow* w = Open(photo);
  ASSERT_NE(w, nullptr);
  // An unknown extension drops the forced path for good: the save falls back to the sibling copy,
  // and the field is empty afterwards.
  w->forcedOutputPath = plat::Utf8ToWide(dir_ + "/out.gif");
  Stroke(w);
  w->Save();
  EXPECT_FALSE(Exists(dir_ + "/out.gif"));
  EXPECT_TRUE(Exists(dir_ + "/photo-edit.jpg"));
  EXPECT_TRUE(w->forcedOutputPath.empty());
  EXPECT_NE(editortest::MessageStartingWith("[Editor] 강제 출력 경로 무시 — 모르는 확장자 " + dir_ + "/out.gif"), "");

  CEditorWindow* s = Open(photo);
  ASSERT_NE(s, nullptr);
  // The extra "/./" makes the text differ from the opened path, so only a real same-file
  // comparison catches it.
  s->forcedOutputPath = plat::Utf8ToWide(dir_ + "/./photo.jpg");
  const std::string before = editortest::ReadFile(photo);
  Stroke(s);
  s->Save();
  EXPECT_EQ(editortest::ReadFile(photo), before);
  EXPECT_NE(editortest::MessageStartingWith("[Editor] 강제 출력 경로 무시 — 원본과 같은 파일 "), "");

  CEditorWindow* f = Open(photo);
  ASSERT_NE(f, nullptr);
  f->forcedOutputPath = plat::Utf8ToWide(dir_ + "/forced.png");
  Stroke(f);
  f->Save();
  EXPECT_TRUE(Exists(dir_ + "/forced.png"));
  // A save to the forced path records -1 where the sibling copy recorded 92.
  EXPECT_EQ(f->lastCopyQuality, -1);
}

TEST_F(OutputTest, AFailedSaveReportsChangesNothingAndKeepsTheDocumentModified) {
  const std::string photo = Write("photo.jpg", Solid(32, 32));
  editortest::WriteFile(dir_ + "/plain", "a regular file");
  CEditorWindow* w = Open(photo);
  ASSERT_NE(w, nullptr);
  // The parent "plain" is a regular file, so no folder can be made there. This fails whatever
  // rights the test runs with, unlike a folder without write permission.
  w->forcedOutputPath = plat::Utf8ToWide(dir_ + "/plain/out.png");
  Stroke(w);
  EXPECT_FALSE(w->SaveTo(w->forcedOutputPath, -1, false));
  EXPECT_TRUE(w->document.modified);
  // The flag has to be down again after a failure; if it stayed up, later saves would be refused
  // as re-entered ones.
  EXPECT_FALSE(w->saving);
  EXPECT_EQ(editortest::ReadFile(dir_ + "/plain"), "a regular file");
  const std::string line = editortest::MessageStartingWith("[Editor] 저장 실패 " + dir_ + "/plain/out.png — err=");
  EXPECT_NE(line, "");
  const plat::TestMessageBox box = plat::LastTestMessageBox();
  EXPECT_EQ(box.text.rfind(editorlang::Lang(L"Editor.SaveFailed"), 0), 0u);
  EXPECT_NE(box.text.find(plat::Utf8ToWide(dir_ + "/plain/out.png")), std::wstring::npos);
  EXPECT_EQ(box.type, MB_ICONERROR);
  // A failed target must not become the window's copy, or the next save would head for it.
  EXPECT_TRUE(w->lastCopyPath.empty());
}

TEST_F(OutputTest, ANewNameTakenMeanwhileIsLoggedForTheNextCandidate) {
  CEditorWindow* w = Open(Write("photo.jpg", Solid(32, 32)));
  ASSERT_NE(w, nullptr);
  editortest::WriteFile(dir_ + "/taken.jpg", "x");
  Stroke(w);
  // With true as the last argument the name has to be new, so an existing file makes the save fail
  // instead of being replaced. The separate error code tells the caller to try the next name
  // rather than report a failure.
  EXPECT_FALSE(w->SaveTo(plat::Utf8ToWide(dir_ + "/taken.jpg"), 92, true));
  EXPECT_EQ(ImageWriter::LastError(), ImageWriter::kErrAlreadyExists);
  EXPECT_NE(editortest::MessageStartingWith("[Editor] 새 이름 충돌 — 다음 후보로 " + dir_ + "/taken.jpg"), "");
  EXPECT_EQ(editortest::ReadFile(dir_ + "/taken.jpg"), "x");
}

TEST_F(OutputTest, ANewImageGoesToTheSaveFolderByTheTemplateThenToItsCopy) {
  StartHost();
  // Neither folder exists yet, so the save has to create both levels.
  host_->Prefs().saveFolder = plat::Utf8ToWide(dir_ + "/shots/new");
  host_->Prefs().fileNameTemplate = L"Pellavo_<YYYY>";
  host_->Prefs().imageFormat = 0;
  auto image = std::make_shared<SBgraImage>(Solid(300, 200, 0xFFFFFFFFu));
  // The empty name means that the picture has no source file to sit beside, so the folder and the
  // template decide the path.
  ASSERT_TRUE(host_->OpenImageWindow(image, std::wstring()));
  Pump();
  CEditorWindow* w = host_->WindowAt(host_->WindowCount() - 1);
  ASSERT_NE(w, nullptr);
  Stroke(w);
  w->Save();
  ASSERT_FALSE(w->lastCopyPath.empty());
  const std::string saved = W(w->lastCopyPath);
  // Only the fixed part is compared, because the year depends on the clock.
  EXPECT_EQ(saved.rfind(dir_ + "/shots/new/Pellavo_", 0), 0u) << saved;
  EXPECT_EQ(saved.substr(saved.size() - 4), ".png");
  EXPECT_TRUE(Exists(saved));
  // From the second save on, the recorded copy decides and the template isn't used to make another
  // file.
  Stroke(w);
  w->Save();
  EXPECT_EQ(W(w->lastCopyPath), saved);

  // With neither a source nor a save folder there is nowhere to write; the save fails with a log
  // line and the changes stay marked as unsaved.
  host_->Prefs().saveFolder.clear();
  ASSERT_TRUE(host_->OpenImageWindow(std::make_shared<SBgraImage>(Solid(8, 8)), std::wstring()));
  Pump();
  CEditorWindow* n = host_->WindowAt(host_->WindowCount() - 1);
  Stroke(n);
  n->Save();
  EXPECT_TRUE(n->document.modified);
  EXPECT_NE(editortest::MessageStartingWith("[Editor] 저장 실패 (저장 폴더 없음)"), "");
}

namespace {
// A timer callback takes no pointer of the test's own, so the window and the results travel
// through globals. The results start at the opposite of what is expected, so a callback that never
// ran fails the test.
CEditorWindow* g_reentered = nullptr;
bool g_reentryResult = true;
bool g_sawSaving = false;
// Runs inside the wait of the first save and tries a second one. The timer is stopped first, so a
// tick can't start another attempt while this one runs.
void TryAgainDuringTheSave(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(hwnd, id);
  if (!g_reentered) return;
  g_sawSaving = g_reentered->saving;
  g_reentryResult = g_reentered->SaveTo(g_reentered->lastCopyPath + L".again.png", -1, false);
}
}  // namespace

TEST_F(OutputTest, TheWorkerSavesWhileInputIsDroppedAndTheTestCommandWaits) {
  // A picture large enough that its encode outlasts the messages queued before it.
  SBgraImage big = Solid(4000, 3000);
  // Scattered blue values compress badly, which keeps the encoder busy; a plain colour could be
  // finished before the queued messages were handled.
  for (std::size_t i = 0; i < big.pixels.size(); i += 4) big.pixels[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
  CEditorWindow* w = Open(Write("big.png", big));
  ASSERT_NE(w, nullptr);
  Stroke(w);
  HWND hwnd = w->Hwnd();
  // All four messages are queued before the save starts, so its wait has to sort them: the key,
  // the click and the close are dropped, and the test command is kept.
  PostMessageW(hwnd, WM_KEYDOWN, VK_DELETE, 0);
  PostMessageW(hwnd, WM_LBUTTONDOWN, 0, MAKELPARAM(10, 10));
  PostMessageW(hwnd, kMsgTestCommand, 7, 0);
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  g_reentered = w;
  g_reentryResult = true;
  g_sawSaving = false;
  // Timer messages are dispatched during the wait, and this is how the callback gets to run while
  // the window is still saving.
  SetTimer(hwnd, 77, 0, TryAgainDuringTheSave);
  w->Save();
  // A tick that arrives later finds null and returns without touching the window.
  g_reentered = nullptr;
  EXPECT_TRUE(Exists(dir_ + "/big-edit.png"));
  EXPECT_TRUE(g_sawSaving);
  EXPECT_FALSE(g_reentryResult);
  EXPECT_NE(editortest::MessageStartingWith("[Editor] 저장 재진입 거부 "), "");
  // The test command was posted again; the key, the click and the close are gone.
  MSG msg{};
  // Looks without removing, filtered to one message; the 7 shows that it is the command posted
  // above with its argument intact.
  EXPECT_TRUE(PeekMessageW(&msg, hwnd, kMsgTestCommand, kMsgTestCommand, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessageW(&msg, hwnd, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
  EXPECT_FALSE(PeekMessageW(&msg, hwnd, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE));
  EXPECT_FALSE(PeekMessageW(&msg, hwnd, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
  Pump();
  // Had the close only been delayed, the pump above would have delivered it and the window would
  // be gone.
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_FALSE(w->document.modified);
}
