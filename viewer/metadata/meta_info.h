#pragma once
// The metadata information dialog's test dump: the dialog's state written for the tests.
struct AppContext;
namespace metainfo {
void WriteVerifyDump(AppContext& ctx);
}  // namespace metainfo
