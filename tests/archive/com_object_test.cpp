// The COM-style objects handed to 7-Zip's library: QueryInterface answers each interface an
// object offers with that interface's own address and one more reference, refuses the rest,
// and the last Release frees the object.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "archive/common/text.h"
#include "archive/include/sevenzip_abi.h"
#include "archive/sevenzip/com_object.h"
#include "archive/sevenzip/seven_zip_com.h"
#include "tests/support/test_env.h"

using namespace sevenzip;

namespace {

// An object of two interfaces that are not one chain, telling when it is freed.
class Probe final : public SevenZipDirect::ComObject<Probe, IInStream, IStreamGetSize> {
 public:
  explicit Probe(bool& freed) : freed_(freed) {}
  HRes QueryInterface(const Guid& iid, void** out) override {
    IInStream* in = this;
    IStreamGetSize* size = this;
    return Answer(iid, out, {{kIidInStream, in}, {kIidSequentialInStream, in}, {kIidStreamGetSize, size}});
  }
  HRes Read(void*, uint32_t, uint32_t* processed) override {
    if (processed) *processed = 0;
    return kOk;
  }
  HRes Seek(int64_t, uint32_t, uint64_t*) override { return kOk; }
  HRes GetSize(uint64_t* size) override {
    *size = 42;
    return kOk;
  }

 private:
  friend ComObject;
  ~Probe() { freed_ = true; }
  bool& freed_;
};

}  // namespace

TEST(ComObject, EachInterfaceIsAnsweredWithItsOwnAddressAndOneMoreReference) {
  bool freed = false;
  auto* probe = new Probe(freed);
  void* unknown = nullptr;
  void* in = nullptr;
  void* sequential = nullptr;
  void* size = nullptr;
  ASSERT_EQ(probe->QueryInterface(kIidUnknown, &unknown), kOk);
  ASSERT_EQ(probe->QueryInterface(kIidInStream, &in), kOk);
  ASSERT_EQ(probe->QueryInterface(kIidSequentialInStream, &sequential), kOk);
  ASSERT_EQ(probe->QueryInterface(kIidStreamGetSize, &size), kOk);
  EXPECT_EQ(unknown, static_cast<IInStream*>(probe));
  EXPECT_EQ(in, static_cast<IInStream*>(probe));
  EXPECT_EQ(sequential, static_cast<IInStream*>(probe));
  EXPECT_EQ(size, static_cast<IStreamGetSize*>(probe));
  EXPECT_NE(size, in);
  uint64_t n = 0;
  ASSERT_EQ(static_cast<IStreamGetSize*>(size)->GetSize(&n), kOk);
  EXPECT_EQ(n, 42u);

  // One reference of its own and one for each answer: the fifth Release frees it, through
  // whichever interface it comes.
  EXPECT_EQ(static_cast<IStreamGetSize*>(size)->Release(), 4u);
  EXPECT_EQ(static_cast<IUnknown*>(unknown)->Release(), 3u);
  EXPECT_EQ(static_cast<IInStream*>(in)->Release(), 2u);
  EXPECT_EQ(static_cast<IInStream*>(sequential)->Release(), 1u);
  EXPECT_FALSE(freed);
  EXPECT_EQ(probe->Release(), 0u);
  EXPECT_TRUE(freed);
}

TEST(ComObject, AnInterfaceNotOfferedOrNoOutPointerIsRefusedWithoutAReference) {
  bool freed = false;
  auto* probe = new Probe(freed);
  void* out = probe;
  EXPECT_EQ(probe->QueryInterface(kIidInArchive, &out), kNoInterface);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(probe->QueryInterface(kIidSequentialOutStream, &out), kNoInterface);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(probe->QueryInterface(kIidInStream, nullptr), kPointer);
  EXPECT_EQ(probe->Release(), 0u);
  EXPECT_TRUE(freed);
}

// The library's file stream answers its size interface apart from its stream interface.
TEST(ComObject, TheFileStreamAnswersItsSizeThroughItsOwnInterface) {
  const std::string path = testenv::MakeTempDir("comobject") + "/seven.bin";
  std::ofstream(path, std::ios::binary) << "seven b";
  SevenZipDirect::CInFileStream* stream = SevenZipDirect::CInFileStream::OpenFile(VrellZip::PathFromOs(path));
  ASSERT_NE(stream, nullptr);
  void* size = nullptr;
  void* unknown = nullptr;
  ASSERT_EQ(stream->QueryInterface(kIidStreamGetSize, &size), kOk);
  ASSERT_EQ(stream->QueryInterface(kIidUnknown, &unknown), kOk);
  EXPECT_EQ(size, static_cast<IStreamGetSize*>(stream));
  EXPECT_EQ(unknown, static_cast<IInStream*>(stream));
  uint64_t n = 0;
  ASSERT_EQ(static_cast<IStreamGetSize*>(size)->GetSize(&n), kOk);
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(static_cast<IStreamGetSize*>(size)->Release(), 2u);
  EXPECT_EQ(static_cast<IUnknown*>(unknown)->Release(), 1u);
  EXPECT_EQ(stream->Release(), 0u);
}
