// The delete stack and the direct restore: the 32-entry stack, permanent markers, the hooks, and
// the matching of trash items by path key, deletion time and newest deletion, with sidecars
// after their images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/commands/delete/delete_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "viewer/commands/delete_undo.h"

namespace {

using namespace deltest;
using DeleteStack = FreshDeleteStack;
using DeleteRestore = FreshDeleteStack;

// Uses one instant for both the start of the delete and the push, so a test can place trash items
// at known offsets around it. The time is in 100 ns units, as kSecond is.
commands::Batch BatchAt(std::vector<std::wstring> paths, std::uint64_t t) {
  commands::Batch b;
  b.paths = std::move(paths);
  b.deleteStart = t;
  b.pushTime = t;
  return b;
}

TEST_F(DeleteStack, KeepsThirtyTwoEntriesAndIgnoresEmptyPushes) {
  // One push more than the stack holds, so the depth check after the loop sees the limit and not
  // just the number of pushes.
  for (int i = 0; i < 33; ++i) {
    std::vector<std::wstring> paths{L"/x/" + std::to_wstring(i) + L".jpg"};
    commands::PushRecycled(paths, 0);
    // The push empties the caller's vector, so a path list has to be built anew for each entry.
    EXPECT_TRUE(paths.empty());
  }
  EXPECT_EQ(commands::StackDepth(), 32u);
  // Depth alone can't show that an empty push was ignored: on a full stack an accepted push leaves
  // 32 as well. The generation would change, so it is compared too.
  const std::uint64_t gen = commands::Generation();
  std::vector<std::wstring> none;
  commands::PushRecycled(none, 0);
  commands::PushPermanent(0);
  EXPECT_EQ(commands::Generation(), gen);
  EXPECT_EQ(commands::StackDepth(), 32u);
}

TEST_F(DeleteStack, APermanentMarkerIsConsumedAndTheEntryBelowComesNext) {
  commands::UndoResult out;
  // 0 means there was nothing to pop. An entry that was consumed gives 1, even when none of its
  // files came back.
  EXPECT_EQ(commands::PopAndRestore(nullptr, out), 0);
  std::vector<std::wstring> paths{L"/nowhere/a.jpg"};
  commands::PushRecycled(paths, 0);
  commands::PushPermanent(3);
  // The marker was pushed last, so it comes off first. It restores nothing and only reports its
  // count of 3.
  ASSERT_EQ(commands::PopAndRestore(nullptr, out), 1);
  EXPECT_TRUE(out.permanent);
  EXPECT_EQ(out.count, 3u);
  // The same result object is used again, so the pop has to clear the permanent flag left by the
  // marker. The path has no trash item and counts as missing, yet its entry is used up.
  ASSERT_EQ(commands::PopAndRestore(nullptr, out), 1);
  EXPECT_FALSE(out.permanent);
  EXPECT_EQ(out.missing, 1u);
  EXPECT_EQ(commands::StackDepth(), 0u);
}

TEST_F(DeleteStack, TestHooksNeedTheSwitchAndAreClamped) {
  setenv("PELLAVO_DELUNDO_WORKER_DELAY_MS", "90000", 1);
  setenv("PELLAVO_DELUNDO_FAIL_BATCH", "1", 1);
  // Both hooks are set but the general switch is not, so the defaults apply. The environment is
  // read on each call, which lets the later steps change it and ask again.
  EXPECT_EQ(commands::ReadTestHooks().workerDelayMs, 0u);
  EXPECT_FALSE(commands::ReadTestHooks().failBatch);
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  EXPECT_EQ(commands::ReadTestHooks().workerDelayMs, 60000u);
  EXPECT_TRUE(commands::ReadTestHooks().failBatch);
  // A negative delay ends at the upper limit of 60000, not at 0.
  setenv("PELLAVO_DELUNDO_WORKER_DELAY_MS", "-5", 1);
  EXPECT_EQ(commands::ReadTestHooks().workerDelayMs, 60000u);
  setenv("PELLAVO_DELUNDO_WORKER_DELAY_MS", "1250", 1);
  EXPECT_EQ(commands::ReadTestHooks().workerDelayMs, 1250u);
  // The switch has to be exactly "1". With "11" the delay falls back to 0 although 1250 is still
  // set.
  setenv("PELLAVO_TEST_HOOKS", "11", 1);
  EXPECT_EQ(commands::ReadTestHooks().workerDelayMs, 0u);
}

TEST_F(DeleteStack, AvailabilityOfAnEmptyPathIsUnknownWithoutALogLine) {
  LogCapture log;
  // The answers are 0 for available, 1 for unavailable and 2 for unknown.
  EXPECT_EQ(commands::RecycleBinAvailability(L""), 2);
  // Only the folder exists here, so the answer doesn't depend on the file being present.
  EXPECT_EQ(commands::RecycleBinAvailability(W(testenv::MakeTempDir("avail") + "/a.jpg")), 0);
  EXPECT_FALSE(log.Has("bin-avail"));
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  setenv("PELLAVO_TEST_NO_TRASH", "1", 1);
  EXPECT_EQ(commands::RecycleBinAvailability(W(testenv::MakeTempDir("avail") + "/a.jpg")), 1);
}

TEST_F(DeleteRestore, TheNewestItemInsideTheWindowOfTheExactPathComesBack) {
  const std::string dir = testenv::MakeTempDir("match");
  // Whole seconds, as the records keep them.
  const std::uint64_t t = plat::PreciseFileTimeNow() / kSecond * kSecond - 60 * kSecond;
  // This item and the next both lie within the window around t, one second to either side. The
  // later deletion wins, so a.jpg must come back with "newer".
  PlantTrashItem("a.jpg", dir + "/a.jpg", t - 1 * kSecond, "older");
  PlantTrashItem("a.jpg.2", dir + "/a.jpg", t + 1 * kSecond, "newer");
  // The record's path counts, not the item's name.
  PlantTrashItem("a.jpg.3", dir + "/a.jpg.bak", t + 2 * kSecond, "another file");
  PlantTrashItem("a.jpg.4", dir + "/a.jpg", t - 3 * kSecond, "too old");
  // Another letter case is another file.
  PlantTrashItem("A.jpg", dir + "/A.jpg", t + 1 * kSecond, "capital");
  // Undated: matched whatever its time.
  PlantTrashItem("b.jpg", dir + "/b.jpg", 0, "undated");
  // The item matches by path and time, but a file already stands at its former path. It counts as
  // a collision, the present file keeps its bytes and the item stays in the trash.
  PlantTrashItem("c.jpg", dir + "/c.jpg", t, "in the way");
  Write(dir + "/c.jpg", "present");
  PlantTrashItem("d.jpg", dir + "/d.jpg", t - 5 * kSecond, "far too old");

  LogCapture log;
  commands::UndoResult out;
  commands::RunRestore(BatchAt({W(dir + "/a.jpg"), W(dir + "/b.jpg"), W(dir + "/c.jpg"), W(dir + "/d.jpg")}, t), 0,
                       false, {}, out);
  // a.jpg and b.jpg come back, c.jpg collides, and d.jpg is missing because its only item is five
  // seconds too old.
  EXPECT_EQ(out.restored, 2u);
  EXPECT_EQ(out.collide, 1u);
  EXPECT_EQ(out.missing, 1u);
  EXPECT_EQ(out.fail, 0u);
  EXPECT_EQ(Read(dir + "/a.jpg"), "newer");
  EXPECT_EQ(Read(dir + "/b.jpg"), "undated");
  EXPECT_EQ(Read(dir + "/c.jpg"), "present");
  EXPECT_FALSE(Exists(dir + "/A.jpg"));
  EXPECT_TRUE(Exists(HomeTrash() + "/files/A.jpg"));
  // The older deletion of the same path is left in the trash; only the chosen item and its record
  // go.
  EXPECT_TRUE(Exists(HomeTrash() + "/files/a.jpg"));
  EXPECT_TRUE(Exists(HomeTrash() + "/files/c.jpg"));
  EXPECT_FALSE(Exists(HomeTrash() + "/info/a.jpg.2.trashinfo"));
  EXPECT_EQ(out.restoredPaths, (std::vector<std::wstring>{W(dir + "/a.jpg"), W(dir + "/b.jpg")}));
  // dt is the item's deletion time minus the batch's: t - 3 s gives -3000ms.
  EXPECT_TRUE(log.Has("undo reject older dt=-3000ms"));
  EXPECT_TRUE(log.Has("undo reject older dt=-5000ms"));
  EXPECT_TRUE(log.Has("undo match via=display"));
  EXPECT_TRUE(log.Has("undo done restored=2 collide=1 missing=1 fail=0"));
}

TEST_F(DeleteRestore, AFileWithTheLongestNameIsFoundUnderItsShortenedTrashNameAndComesBackUnderItsOwn) {
  const std::string dir = testenv::MakeTempDir("longest");
  // 251 letters and ".jpg" make 255 bytes, the usual limit for a file name on Linux. The
  // ".trashinfo" suffix would bring a record of the same name to 265, so the trash has to shorten
  // it.
  const std::string name = std::string(251, 'l') + ".jpg";
  Write(dir + "/" + name, "long");
  // Rounded down and taken before the deletion, so the record's whole-second time can't fall
  // before the batch's.
  const std::uint64_t t = plat::PreciseFileTimeNow() / kSecond * kSecond;
  plat::TrashItem item;
  ASSERT_TRUE(plat::TrashFile(W(dir + "/" + name), &item, nullptr));
  // Without a shortened name the rest of the case would pass without testing anything.
  ASSERT_NE(U(item.name), name);
  // No known items: the scan finds the record by the name the batch holds.
  commands::UndoResult out;
  commands::RunRestore(BatchAt({W(dir + "/" + name)}, t), 0, false, {}, out);
  EXPECT_EQ(out.restored, 1u);
  EXPECT_EQ(out.missing, 0u);
  EXPECT_EQ(Read(dir + "/" + name), "long");
  EXPECT_FALSE(Exists(U(item.InfoPath())));
}

TEST_F(DeleteRestore, ASidecarComesBackOnlyAfterItsImage) {
  const std::string dir = testenv::MakeTempDir("sidecar");
  const std::uint64_t t = plat::PreciseFileTimeNow();
  // x.jpg has no item, so its sidecar stays in the trash.
  PlantTrashItem("x.xmp", dir + "/x.xmp", t, "x sidecar");
  // y.jpg comes back, then its sidecar.
  PlantTrashItem("y.jpg", dir + "/y.jpg", t, "y");
  PlantTrashItem("y.xmp", dir + "/y.xmp", t, "y sidecar");
  // A sidecar whose image is not in the batch is restored in the first pass.
  PlantTrashItem("z.xmp", dir + "/z.xmp", t, "z sidecar");
  for (bool worker : {false, true}) {
    SCOPED_TRACE(worker ? "worker" : "direct");
    LogCapture log;
    commands::UndoResult out;
    // y.xmp stands before y.jpg on purpose: the order of the batch must not let a sidecar go ahead
    // of its image.
    commands::RunRestore(
        BatchAt({W(dir + "/y.xmp"), W(dir + "/x.jpg"), W(dir + "/x.xmp"), W(dir + "/y.jpg"), W(dir + "/z.xmp")}, t), 0,
        worker, {}, out);
    EXPECT_EQ(out.restored, 3u);
    // Only x.jpg is missing. x.xmp has an item but is held back, so it counts as skipped.
    EXPECT_EQ(out.missing, 1u);
    // The first pass takes y.jpg and z.xmp in batch order, and y.xmp follows in the second.
    EXPECT_EQ(out.restoredPaths, (std::vector<std::wstring>{W(dir + "/y.jpg"), W(dir + "/z.xmp"), W(dir + "/y.xmp")}));
    EXPECT_FALSE(Exists(dir + "/x.xmp"));
    EXPECT_TRUE(Exists(HomeTrash() + "/files/x.xmp"));
    EXPECT_TRUE(log.Has("undo sidecar skipped (image not restored) " + dir + "/x.xmp"));
    // n counts z.xmp too, though it went in the first pass: y.xmp and z.xmp restored, x.xmp
    // skipped.
    EXPECT_TRUE(log.Has("undo sidecar n=3 restored=2 collide=0 missing=0 fail=0 skipped=1"));
    // Put them back for the other mode.
    for (const char* n : {"y.jpg", "y.xmp", "z.xmp"}) {
      // A restored file left in place would make the next mode report a collision.
      unlink((dir + "/" + n).c_str());
      PlantTrashItem(n, dir + "/" + n, t, n);
    }
  }
}

TEST_F(DeleteRestore, AWorkerBatchRestoresInOneCallAndFallsBackWhenItFails) {
  const std::string dir = testenv::MakeTempDir("batch");
  std::vector<std::wstring> paths;
  std::vector<plat::FileIdentity> before;
  const std::uint64_t t = plat::PreciseFileTimeNow();
  for (int i = 0; i < 5; ++i) {
    const std::string p = dir + "/f" + std::to_string(i) + ".jpg";
    Write(p, "file " + std::to_string(i));
    // Taken before the deletion, so the end of the case can tell that the very same file came back
    // and not a copy with equal bytes.
    before.push_back(plat::ReadFileIdentity(W(p)));
    ASSERT_TRUE(plat::TrashFile(W(p), nullptr, nullptr));
    paths.push_back(W(p));
  }
  {
    LogCapture log;
    commands::UndoResult out;
    std::vector<std::wstring> recordsLeft;
    // Files 0 to 2 go in one call. Because a list is passed for them, the records are handed back
    // and stay on disk until the caller removes them.
    commands::RunRestore(BatchAt({paths[0], paths[1], paths[2]}, t), 0, true, {}, out, &recordsLeft);
    EXPECT_EQ(out.restored, 3u);
    EXPECT_TRUE(log.Has("undo batch call k=1 n=3 hr=0x00000000"));
    EXPECT_TRUE(log.Has("calls=1 batch=1 mode=worker"));
    // The call's records wait for the worker to hand its result over.
    ASSERT_EQ(recordsLeft.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Exists(HomeTrash() + "/info/f" + std::to_string(i) + ".jpg.trashinfo"));
    EXPECT_EQ(plat::RemoveTrashRecords(recordsLeft), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Exists(HomeTrash() + "/info/f" + std::to_string(i) + ".jpg.trashinfo"));
  }
  {
    LogCapture log;
    commands::TestHooks hooks;
    // Set on the argument directly, so this part needs no environment. The failed call reports
    // 0x80004005, the general E_FAIL, and both files are then restored singly.
    hooks.failBatch = true;
    commands::UndoResult out;
    commands::RunRestore(BatchAt({paths[3], paths[4]}, t), 0, true, hooks, out);
    EXPECT_EQ(out.restored, 2u);
    EXPECT_TRUE(log.Has("undo batch fallback per-item why=call-failed hr=0x80004005 n=2"));
    // One by one, each record goes with its file.
    EXPECT_FALSE(Exists(HomeTrash() + "/info/f3.jpg.trashinfo"));
    EXPECT_FALSE(Exists(HomeTrash() + "/info/f4.jpg.trashinfo"));
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(plat::SameFile(before[i], plat::ReadFileIdentity(paths[i]))) << i;
    EXPECT_EQ(Read(U(paths[i])), "file " + std::to_string(i));
  }
  // Two paths of one key, or a folder with a file inside it, go one by one.
  for (const auto& [batch, line] :
       {std::pair{BatchAt({W(dir + "/g"), W(dir + "/g/in.jpg"), W(dir + "/h.jpg"), W(dir + "/i.jpg")}, t),
                  "undo batch fallback per-item why=nested n=4"},
        std::pair{BatchAt({W(dir + "/h.jpg"), W(dir + "//h.jpg")}, t), "undo batch fallback per-item why=dup n=2"}}) {
    LogCapture log;
    commands::UndoResult out;
    // None of these paths was ever put in the trash, so only the logged reason matters. "/h.jpg"
    // and "//h.jpg" under one folder give the same key.
    commands::RunRestore(batch, 0, true, {}, out);
    EXPECT_TRUE(log.Has(line)) << line;
  }
}

TEST_F(DeleteRestore, AnUndoBesideManyUnrelatedItemsReadsNoneOfTheirRecords) {
  const std::string dir = testenv::MakeTempDir("crowd");
  const std::uint64_t t = plat::PreciseFileTimeNow();
  for (int i = 0; i < 200; ++i) PlantTrashItem("other" + std::to_string(i) + ".jpg", "/elsewhere/o.jpg", t, "o");
  // A record that would be skipped as damaged if it were read.
  Write(HomeTrash() + "/info/unrelated.trashinfo", "not a record");
  Write(dir + "/w.jpg", "w");
  plat::TrashItem item;
  ASSERT_TRUE(plat::TrashFile(W(dir + "/w.jpg"), &item, nullptr));
  commands::FolderCache cache;
  commands::ScanStats stats;
  std::vector<commands::BinItem> items;
  // The scan gets the folder and the name w.jpg, which lets it pass over entries by name before it
  // opens a record.
  ASSERT_TRUE(commands::ScanRecycleBin({W(dir)}, {L"w.jpg"}, {}, cache, stats, items));
  // The 200 planted items, the damaged record and w.jpg make 202 entries seen. Just one has a name
  // near enough to be read.
  EXPECT_EQ(stats.bin, 202u);
  EXPECT_EQ(stats.near, 1u);
  EXPECT_EQ(stats.record, 1u);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].item.name, L"w.jpg");
}

}  // namespace

namespace {

TEST_F(DeleteRestore, TheForceDisplayHookMatchesWithoutTheTimeWindow) {
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  setenv("PELLAVO_DELUNDO_FORCE_DISPLAY", "1", 1);
  const std::string dir = testenv::MakeTempDir("display");
  const std::uint64_t t = plat::PreciseFileTimeNow();
  // Ten minutes before t, far outside the window that already rejects an item three seconds old.
  PlantTrashItem("old.jpg", dir + "/old.jpg", t - 600 * kSecond, "ten minutes old");
  LogCapture log;
  commands::UndoResult out;
  // The hooks argument keeps its defaults, so forcing the display match comes from the environment
  // set above.
  commands::RunRestore(BatchAt({W(dir + "/old.jpg")}, t), 0, false, {}, out);
  EXPECT_EQ(out.restored, 1u);
  EXPECT_TRUE(log.Has("undo test-hook force-display"));
  // The hook has the record treated as unreadable, which leaves no deletion time to compare. The
  // via=display line also appears in an ordinary match, so it would not prove this alone.
  EXPECT_TRUE(log.Has("undo record-unreadable why=hook"));
  EXPECT_TRUE(log.Has("undo match via=display"));
}

}  // namespace
