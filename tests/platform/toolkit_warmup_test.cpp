// The toolkit's warm-up runs once per process, on the calling thread: nothing of it is left
// running when the call returns.
#include <gtest/gtest.h>

#include <QImageReader>

#include "platform/window/toolkit_warmup.h"
#include "tests/support/qt_app.h"

TEST(ToolkitWarmUp, RunsOnceAndIsDoneWhenTheCallReturns) {
  testenv::EnsureQtApp();
  EXPECT_EQ(plat::ToolkitWarmUpsDone(), 0);
  plat::WarmUpToolkit();
  EXPECT_EQ(plat::ToolkitWarmUpsDone(), 1);
  EXPECT_FALSE(QImageReader::supportedImageFormats().isEmpty());
  // Later calls load nothing again.
  plat::WarmUpToolkit();
  plat::WarmUpToolkit();
  EXPECT_EQ(plat::ToolkitWarmUpsDone(), 1);
}
