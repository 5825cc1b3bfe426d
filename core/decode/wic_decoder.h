#pragma once
// The decoder of last resort: the platform imaging component, its one shared factory,
// the reduction to the box and the memory budget while decoding, embedded profiles
// (version-5 BMP profiles included) and sources in HDR pixel formats.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/decode/image_data.h"
#include "platform/imaging/imaging.h"

namespace vrellcore {

struct WicFactoryHolder {
  std::mutex mutex;
  plat::imaging::Factory* factory = nullptr;
  bool closed = false;
  ~WicFactoryHolder();
};

WicFactoryHolder& SharedWicFactory();
// A counted reference (release it when done), or null when closed or not creatable.
plat::imaging::Factory* AcquireWicFactory();
// Shutdown: releases the factory and closes the holder for good.
void CloseSharedWicFactory();

struct WicSource {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  const wchar_t* path = nullptr;
};

enum class BmpProfileResult : int { None = 0, Found = 1, Linked = 2, BadOffset = 3, BadSize = 4, NoAcsp = 5, NotRgb = 6 };

bool DecodeWicFromMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode,
                         ImageData& out, const CancelToken* cancel);
bool DecodeWicFromPath(const std::wstring& path, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                       const CancelToken* cancel);
bool DecodeWicFrame(plat::imaging::Factory* factory, plat::imaging::Decoder* decoder, const WicSource& source,
                    uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out, const CancelToken* cancel);
bool ReadWicIccProfile(plat::imaging::Factory* factory, plat::imaging::Frame* frame, std::vector<uint8_t>& icc,
                       uint32_t& contextCount);
bool ReadBmpV5Profile(plat::imaging::Decoder* decoder, const WicSource& source, std::vector<uint8_t>& icc);
BmpProfileResult ParseBmpV5ProfileInMemory(uint64_t fileSize, const uint8_t* bytes, uint64_t bytesSize,
                                           std::vector<uint8_t>& icc);
// The file is a descriptor open for reading.
BmpProfileResult ParseBmpV5ProfileInFile(uint64_t fileSize, int file, std::vector<uint8_t>& icc);
bool ReadFileAt(int file, uint64_t offset, void* buffer, uint64_t size);

}  // namespace vrellcore
