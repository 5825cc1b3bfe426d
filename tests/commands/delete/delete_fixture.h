#pragma once
// Helpers of the delete suite: files and trash items made by hand, and what the list-maintenance
// stand-ins were asked to do.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/fs/trash.h"
#include "platform/text/text.h"
#include "tests/support/file_helpers.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/delete_undo.h"

namespace deltest {

using testfiles::Exists;
using testfiles::Read;
using testfiles::U;
using testfiles::W;
using testfiles::Write;

inline std::string HomeTrash() { return U(plat::HomeTrashDir()); }

// A trash item made by hand: `bytes` in files/NAME and a record saying it was deleted from
// `formerPath` at `deletedTime` (0: no date).
inline plat::TrashItem PlantTrashItem(const std::string& name, const std::string& formerPath, std::uint64_t deletedTime,
                                      const std::string& bytes) {
  mkdir(HomeTrash().substr(0, HomeTrash().rfind('/')).c_str(), 0700);
  mkdir(HomeTrash().c_str(), 0700);
  mkdir((HomeTrash() + "/files").c_str(), 0700);
  mkdir((HomeTrash() + "/info").c_str(), 0700);
  Write(HomeTrash() + "/files/" + name, bytes);
  std::string record = deletedTime ? plat::FormatTrashInfo(W(formerPath), "", deletedTime)
                                   : "[Trash Info]\nPath=" + plat::PercentEncodePath(formerPath) + "\n";
  Write(HomeTrash() + "/info/" + name + ".trashinfo", record);
  return {plat::HomeTrashDir(), W(name)};
}

constexpr std::uint64_t kSecond = 10000000ULL;

// Each case begins and ends with the delete stack of a fresh process: what one case pushed is
// not popped by the next.
class FreshDeleteStack : public ::testing::Test {
 protected:
  void SetUp() override { commands::Reset(); }
  void TearDown() override { commands::Reset(); }
};

}  // namespace deltest
