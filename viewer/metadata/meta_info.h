#pragma once
// The metadata information dialog's test dump, before the metadata dialogs are built:
// there is no dialog whose state could be written.
struct AppContext;
namespace metainfo {
inline void WriteVerifyDump(AppContext&) {}
}  // namespace metainfo
