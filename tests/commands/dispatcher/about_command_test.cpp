// The about command over the real window: dialog 210 opens over it with its three tabs, its
// system lines and its link, and closes again when answered.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/dialog.h"
#include "tests/commands/dispatcher/dispatcher_fixture.h"
#include "viewer/foundation/command_ids.h"

using foundation::Lang;

namespace {

class AboutCommand : public disptest::DispatcherTest {};

TEST_F(AboutCommand, OpensTheAboutBoxWithItsTabsAndSystemLines) {
  ASSERT_TRUE(Run(cmdid::kAbout));
  const plat::TestDialog d = plat::LastTestDialog();
  EXPECT_EQ(d.caption, Lang("Cmd.AboutTitle"));
  EXPECT_EQ(d.result, IDCANCEL);
  auto item = [&](int id) {
    for (const plat::TestDialogItem& i : d.items)
      if (i.id == id) return i;
    return plat::TestDialogItem{};
  };
  EXPECT_EQ(item(3107).className, L"SysTabControl32");
  EXPECT_EQ(item(3105).className, L"SysLink");
  EXPECT_EQ(item(3220).text.rfind(L"OS:  ", 0), 0u) << plat::WideToUtf8(item(3220).text);
  EXPECT_EQ(item(3221).text, L"GPU:  software renderer");
  EXPECT_NE(item(3223).text.find(L": 95"), std::wstring::npos);
  EXPECT_TRUE(item(3108).visible);
  EXPECT_FALSE(item(3109).visible);
}

}  // namespace
