#pragma once
// What a builder handle holds: the creator with its inputs, the settings the
// setters fill, the caller's callbacks and the staging folder of renamed inputs.
#include <cstdint>
#include <string>

#include "archive/include/vrellzip.h"
#include "archive/writers/archive_creator.h"

struct VZL_Builder {
  VrellZip::ArchiveCreator creator;
  VrellZip::ArchiveCreateSettings settings;
  VZL_ProgressCallback progress = nullptr;
  void* progressUser = nullptr;
  VZL_LogCallback log = nullptr;
  void* logUser = nullptr;
  std::wstring stagingDir;  // empty until the first staging call
};

namespace VrellZip::api {

// The staging of one input under its archive path (files as symbolic links, buffers
// as files) in a fresh subfolder of the builder's staging folder, added to the creator.
int32_t StageFileForAdd(VZL_Builder_t* builder, const wchar_t* sourcePath, const wchar_t* archivePath);
int32_t StageBufferForAdd(VZL_Builder_t* builder, const wchar_t* archivePath, const void* data, uint64_t size,
                          uint64_t mtime);
// Removes a staging folder and everything in it, never following a link.
void RemoveStagingTree(const std::wstring& dir);
// Builds the archive; the public code of the creator's result.
int32_t CommitBuilder(VZL_Builder_t* builder);

}  // namespace VrellZip::api
