#pragma once
// Resource and control ids of the date (211) and location (212) dialogs.
namespace metadata::dlgid {

constexpr int kDateDialog = 211;
constexpr int kGpsDialog = 212;
constexpr int kTakenLabel = 3200, kDatePicker = 3201, kTimePicker = 3202, kSyncBox = 3203;
constexpr int kLatLabel = 3210, kLatEdit = 3211, kLonLabel = 3212, kLonEdit = 3213, kHint = 3214, kRemove = 3215;

}  // namespace metadata::dlgid
