// Folder change records: the kernel's layout decoded without reading past a cut record, and a
// real queue that reports a rename as one pair, follows links only when asked, and leaves its
// wait when the stop signal is raised from another thread.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/folder_changes.h"
#include "platform/text/text.h"
#include "tests/support/test_env.h"

namespace {

// A record laid out as the kernel writes it.
void PutRecord(std::vector<std::uint8_t>& buf, int wd, std::uint32_t mask, std::uint32_t cookie, const char* name) {
  // The name and its terminator are padded up to a multiple of 16: "sub" needs 4 bytes and takes
  // 16, and a 26-character name needs 27 and takes 32. A null name gives 0, so the record is a
  // bare header.
  const std::uint32_t len = name ? static_cast<std::uint32_t>((std::strlen(name) + 1 + 15) / 16 * 16) : 0;
  inotify_event ev{};
  ev.wd = wd;
  ev.mask = mask;
  ev.cookie = cookie;
  ev.len = len;
  const size_t at = buf.size();
  // The offset is taken before the buffer grows, so it marks where this record begins. Growing
  // with zeros supplies the terminator and the padding, as only the characters of the name are
  // copied in below.
  buf.resize(at + sizeof ev + len, 0);
  std::memcpy(buf.data() + at, &ev, sizeof ev);
  if (name) std::memcpy(buf.data() + at + sizeof ev, name, std::strlen(name));
}

TEST(FolderChanges, DecodesEveryKindAndDropsACutRecord) {
  std::vector<std::uint8_t> buf;
  PutRecord(buf, 3, IN_CREATE | IN_ISDIR, 0, "sub");
  PutRecord(buf, 3, IN_MOVED_FROM, 9, "a.jpg");
  PutRecord(buf, 3, IN_MOVED_TO, 9, "b.jpg");
  PutRecord(buf, 3, IN_DELETE, 0, "c.png");
  // An overflow belongs to no watch, hence the descriptor of -1 and no name.
  PutRecord(buf, -1, IN_Q_OVERFLOW, 0, nullptr);
  PutRecord(buf, 3, IN_IGNORED, 0, nullptr);
  const std::vector<plat::FolderChange> all = plat::DecodeFolderChanges(buf.data(), buf.size());
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0].flags, plat::kFolderChangeCreated | plat::kFolderChangeIsFolder);
  EXPECT_EQ(all[0].name, "sub");
  EXPECT_EQ(all[1].flags, plat::kFolderChangeMovedFrom);
  EXPECT_EQ(all[1].cookie, 9u);
  EXPECT_EQ(all[2].flags, plat::kFolderChangeMovedTo);
  EXPECT_EQ(all[2].name, "b.jpg");
  EXPECT_EQ(all[3].flags, plat::kFolderChangeDeleted);
  EXPECT_EQ(all[4].flags, plat::kFolderChangeOverflow);
  EXPECT_EQ(all[5].flags, plat::kFolderChangeWatchGone);
  EXPECT_EQ(all[5].watch, 3);
  EXPECT_TRUE(all[5].name.empty());

  std::vector<std::uint8_t> cut;
  PutRecord(cut, 1, IN_CREATE, 0, "first.jpg");
  PutRecord(cut, 1, IN_CREATE, 0, "long-name-of-a-picture.jpg");
  // The second record's header and its whole name survive this cut, since only padding is lost: 27
  // of its 32 name bytes are in use. It must still be dropped, because its stated length runs past
  // the end of the data.
  const auto some = plat::DecodeFolderChanges(cut.data(), cut.size() - 4);
  ASSERT_EQ(some.size(), 1u);
  EXPECT_EQ(some[0].name, "first.jpg");
  EXPECT_TRUE(plat::DecodeFolderChanges(cut.data(), sizeof(inotify_event) - 1).empty());
}

TEST(FolderChanges, ARealQueueReportsARenameAsOnePairAndStopsOnTheSignal) {
  const std::string dir = testenv::MakeTempDir("folder-changes");
  std::FILE* f = std::fopen((dir + "/a.jpg").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // File, folder and link are all made before the watch begins, so their creation queues nothing
  // and the rename gives exactly two records.
  ASSERT_EQ(::mkdir((dir + "/real").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((dir + "/real").c_str(), (dir + "/link").c_str()), 0);

  plat::FolderChangeQueue queue;
  ASSERT_EQ(queue.Open(), 0);
  int watch = -1;
  ASSERT_EQ(queue.Watch(plat::PathFromOs(dir), true, &watch), 0);
  // A link is followed only when asked.
  int other = -1;
  EXPECT_NE(queue.Watch(plat::PathFromOs(dir + "/link"), false, &other), 0);
  EXPECT_EQ(queue.Watch(plat::PathFromOs(dir + "/link"), true, &other), 0);

  ASSERT_EQ(::rename((dir + "/a.jpg").c_str(), (dir + "/b.jpg").c_str()), 0);
  plat::StopSignal stop;
  ASSERT_TRUE(stop.Open());
  // The rename is already queued and the signal not yet raised, so this wait has only records to
  // report.
  ASSERT_EQ(queue.WaitForRecords(stop), plat::FolderChangeQueue::Wait::Records);
  std::vector<plat::FolderChange> records;
  ASSERT_EQ(queue.Read(records), 0);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].flags, plat::kFolderChangeMovedFrom);
  EXPECT_EQ(records[1].flags, plat::kFolderChangeMovedTo);
  EXPECT_EQ(records[0].cookie, records[1].cookie);
  EXPECT_EQ(records[0].watch, watch);
  EXPECT_EQ(records[1].name, "b.jpg");
  // Nothing queued: a read answers no records.
  ASSERT_EQ(queue.Read(records), 0);
  // The vector still held the rename's two records before that read, so a read has to replace what
  // it is given rather than append.
  EXPECT_TRUE(records.empty());

  // The raise may come before the wait starts or during it, and both must end in Stopped. The
  // queue was emptied above, so no record can end the wait instead. The check after this is an
  // EXPECT because an ASSERT would return past the join, and destroying a joinable thread ends the
  // program.
  std::thread raiser([&stop] { stop.Raise(); });
  EXPECT_EQ(queue.WaitForRecords(stop), plat::FolderChangeQueue::Wait::Stopped);
  raiser.join();
}

}  // namespace
