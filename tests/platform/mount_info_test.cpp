// The mountinfo reader: fields and their escapes read from text, and the mount that shows a path.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fs/mount_info.h"
#include "tests/support/test_env.h"

namespace {

const char kInfo[] =
    "22 1 254:0 / / rw,relatime shared:1 - ext4 /dev/root rw\n"
    "30 22 0:31 / /dev/shm rw master:2 propagate_from:1 - tmpfs tmpfs rw\n"
    "40 22 8:17 / /media/my\\040stick rw - vfat /dev/sdb\\0401 rw\n"
    "41 40 254:0 /srv/a\\011b /media/my\\040stick/bind rw - ext4 /dev/root rw\n"
    "42 22 0:50 / /mnt/back\\134slash\\012line rw - fuse.sshfs u@h:/x\\040y rw\n"
    "garbage line\n"
    "43 22 0:51 / /no/separator rw ext4 /dev/x rw\n"
    "44 22 x:1 / /bad/device rw - ext4 /dev/x rw\n"
    "\n"
    "45 30 0:52 / /dev/shm rw - tmpfs tmpfs rw\n";

}  // namespace

TEST(MountInfo, FieldsAndEscapesAreReadFromText) {
  const std::vector<plat::MountEntry> mounts = plat::ParseMountInfo(kInfo);
  ASSERT_EQ(mounts.size(), 6u);
  EXPECT_EQ(mounts[0].id, 22u);
  EXPECT_EQ(mounts[0].parentId, 1u);
  EXPECT_EQ(mounts[0].device, makedev(254, 0));
  EXPECT_EQ(mounts[0].fsType, "ext4");
  EXPECT_EQ(mounts[0].source, "/dev/root");
  // Optional fields before the separator do not shift the type.
  EXPECT_EQ(mounts[1].mountPoint, "/dev/shm");
  EXPECT_EQ(mounts[1].fsType, "tmpfs");
  EXPECT_EQ(mounts[2].mountPoint, "/media/my stick");
  EXPECT_EQ(mounts[2].source, "/dev/sdb 1");
  EXPECT_EQ(mounts[2].device, makedev(8, 17));
  EXPECT_EQ(mounts[3].root, "/srv/a\tb");
  EXPECT_EQ(mounts[3].mountPoint, "/media/my stick/bind");
  EXPECT_EQ(mounts[3].parentId, 40u);
  EXPECT_EQ(mounts[4].mountPoint, "/mnt/back\\slash\nline");
  EXPECT_EQ(mounts[4].fsType, "fuse.sshfs");
  EXPECT_EQ(mounts[4].source, "u@h:/x y");
  EXPECT_EQ(mounts[5].id, 45u);
  EXPECT_TRUE(plat::ParseMountInfo("").empty());
  // A backslash without three octal digits stays as it is.
  const auto odd = plat::ParseMountInfo("1 0 1:1 / /a\\09\\x\\04 rw - ext4 x rw\n");
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_EQ(odd[0].mountPoint, "/a\\09\\x\\04");
}

TEST(MountInfo, ThePathsMountIsTheLongestLeadingPointAndTheTopOfAStack) {
  const std::vector<plat::MountEntry> mounts = plat::ParseMountInfo(kInfo);
  struct Case {
    const char* path;
    std::uint64_t id;  // 0: none
  };
  const Case cases[] = {
      {"/home/u/a.jpg", 22},
      {"/", 22},
      {"/dev/shmx/a", 22},           // a longer name, not below the mount point
      {"/dev/shm/a", 45},            // the mount stacked last on the point
      {"/dev/shm", 45},
      {"/media/my stick/DCIM/a.jpg", 40},
      {"/media/my stick/bind/a.jpg", 41},
      {"/media/my stick/binder", 40},
      {"/mnt/back\\slash\nline/x", 42},
      {"relative/a", 0},
  };
  for (const Case& c : cases) {
    const plat::MountEntry* m = plat::MountOfPathText(mounts, c.path);
    EXPECT_EQ(m ? m->id : 0u, c.id) << c.path;
    if (m) EXPECT_EQ(plat::MountById(mounts, c.id), m) << c.path;
  }
  EXPECT_EQ(plat::MountById(mounts, 99), nullptr);
}

TEST(MountInfo, ThisProcessSeesTheMountOfItsRoot) {
  const std::vector<plat::MountEntry> mounts = plat::ReadMountInfo();
  ASSERT_FALSE(mounts.empty());
  std::uint64_t id = 0;
  ASSERT_TRUE(plat::MountIdOf("/", true, &id));
  const plat::MountEntry* m = plat::MountById(mounts, id);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->mountPoint, "/");
  EXPECT_FALSE(plat::MountIdOf("/nonexistent/pellavo/path", true, &id));
}

// The kept snapshot: the same table while nothing is mounted, each mount's flag as
// MountMayStall gives it; below, a new table once a mount appears. Mounting needs a mount
// namespace of its own, so that check runs in a process of its own and is skipped where the
// namespace cannot be made.
TEST(MountInfo, TheKeptSnapshotStaysWhileNothingIsMounted) {
  const auto first = plat::CurrentMounts();
  ASSERT_FALSE(first->mounts.empty());
  EXPECT_EQ(plat::CurrentMounts(), first);
  ASSERT_EQ(first->mayStall.size(), first->mounts.size());
  for (size_t i = 0; i < first->mounts.size(); ++i)
    EXPECT_EQ(first->mayStall[i] != 0, plat::MountMayStall(first->mounts[i], "/sys")) << first->mounts[i].mountPoint;
}

// Its first look at the table comes after the namespace is made: the kept table watches the
// namespace it was opened in.
TEST(MountInfo, TheKeptSnapshotSeesANewMount) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto check = [] {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      std::fprintf(stderr, "outcome=skipped\n");
      std::exit(0);
    }
    const auto before = plat::CurrentMounts();
    char tmpl[] = "/tmp/pellavo-mountwatch-XXXXXX";
    if (!mkdtemp(tmpl) || mount("tmpfs", tmpl, "tmpfs", 0, "size=64k") != 0) {
      std::fprintf(stderr, "outcome=skipped\n");
      std::exit(0);
    }
    const auto after = plat::CurrentMounts();
    const plat::MountEntry* m = plat::MountOfPathText(after->mounts, std::string(tmpl) + "/a");
    const bool seen = after != before && m && m->mountPoint == tmpl && m->fsType == "tmpfs";
    umount(tmpl);
    rmdir(tmpl);
    std::fprintf(stderr, "outcome=%s\n", seen ? "seen" : "missed");
    std::exit(seen ? 0 : 1);
  };
  EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "outcome=(seen|skipped)");
}

// A child forked after the parent took its snapshot watches its own table: it sees a mount of
// its own namespace appear and go again, and the parent's snapshot is not disturbed.
TEST(MountInfo, AForkedChildFollowsItsOwnMountsAndUnmounts) {
  const auto parents = plat::CurrentMounts();
  const std::string dir = testenv::MakeTempDir("mounts-follow");
  const pid_t pid = fork();
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(90);
    const auto shows = [&] {
      const auto snapshot = plat::CurrentMounts();
      const plat::MountEntry* m = plat::MountOfPathText(snapshot->mounts, dir + "/x");
      return m && m->mountPoint == dir && m->fsType == "tmpfs";
    };
    if (shows()) _exit(2);
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") != 0) _exit(90);
    if (!shows()) _exit(3);
    if (umount(dir.c_str()) != 0) _exit(90);
    _exit(shows() ? 4 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 90) GTEST_SKIP() << "no mount namespace of its own could be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2-4: the child's snapshot was stale";
  EXPECT_EQ(plat::CurrentMounts(), parents);
}
