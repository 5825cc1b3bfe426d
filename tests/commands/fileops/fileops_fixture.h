#pragma once
// Helpers of the file-operation suite: files made and read by hand, and what the recording
// template dialog saw.
#include <string>

#include "platform/text/text.h"
#include "platform/window/dialog.h"
#include "tests/support/file_helpers.h"

namespace fileopstest {

using testfiles::Exists;
using testfiles::Read;
using testfiles::U;
using testfiles::W;
using testfiles::Write;

}  // namespace fileopstest
