#pragma once
// What every COM-style object handed to 7-Zip's library shares: a reference count that
// frees the object at zero, and QueryInterface over the interfaces the object offers.
#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "archive/include/sevenzip_abi.h"

namespace SevenZipDirect {

// One interface an object offers: the id it is asked for by and the object seen as that
// interface (a cast of the object to it, so that each base of several answers with its own
// address).
struct Face {
  sevenzip::Guid iid;
  void* as;
};

// The base of an object Self that implements Interfaces: AddRef and Release for all of them,
// starting at one reference. Self keeps its destructor private and names this base a friend,
// so that only the last Release frees it. No virtual destructor: the interfaces' vtables hold
// exactly 7-Zip's slots.
template <class Self, class... Interfaces>
class ComObject : public Interfaces... {
 public:
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t n = --refs_;
    if (n == 0) delete static_cast<Self*>(this);
    return n;
  }

 protected:
  ComObject() = default;
  ~ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  // QueryInterface: IUnknown answers with the first face, each face's id with that face;
  // what is answered is referenced once more. E_POINTER without an out pointer.
  sevenzip::HRes Answer(const sevenzip::Guid& iid, void** out, std::initializer_list<Face> faces) {
    if (!out) return sevenzip::kPointer;
    *out = nullptr;
    if (iid == sevenzip::kIidUnknown) {
      *out = faces.begin()->as;
    } else {
      for (const Face& face : faces) {
        if (iid == face.iid) {
          *out = face.as;
          break;
        }
      }
    }
    if (!*out) return sevenzip::kNoInterface;
    AddRef();
    return sevenzip::kOk;
  }

 private:
  std::atomic<uint32_t> refs_{1};
};

}  // namespace SevenZipDirect
