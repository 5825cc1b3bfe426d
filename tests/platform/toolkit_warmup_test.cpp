// The toolkit's warm-up runs once per process on the toolkit's pool and finishes there.
#include <gtest/gtest.h>

#include <QThreadPool>

#include "platform/window/toolkit_warmup.h"
#include "tests/support/qt_app.h"

TEST(ToolkitWarmUp, RunsOnceOnThePool) {
  testenv::EnsureQtApp();
  QThreadPool& pool = *QThreadPool::globalInstance();
  ASSERT_TRUE(pool.waitForDone(60000));
  EXPECT_EQ(plat::ToolkitWarmUpsDone(), 0);
  plat::StartToolkitWarmUp();
  ASSERT_TRUE(pool.waitForDone(60000));
  EXPECT_EQ(plat::ToolkitWarmUpsDone(), 1);
  // Later starts load nothing again.
  plat::StartToolkitWarmUp();
  plat::StartToolkitWarmUp();
  ASSERT_TRUE(pool.waitForDone(60000));
  EXPECT_EQ(plat::ToolkitWarmUpsDone(), 1);
}
