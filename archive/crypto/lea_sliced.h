// The LEA rounds on word-sliced blocks: word j of every block of a group
// shares one vector, so one vector instruction advances that word in all of
// them. V gives the vector type T and Set1, Xor, Add, Sub, Rol<N>, Ror<N>.
// Included by the kernel sources inside their instruction-set region, after
// their standard headers; internal linkage throughout.
#pragma once
#include <cstdint>

#include "archive/crypto/lea.h"

namespace cipher::lea {
namespace {

template <class V>
struct Sliced {
  using T = typename V::T;

  [[gnu::always_inline]] static inline void EncRound(T& x0, T& x1, T& x2, T& x3, const uint32_t* rk) {
    x3 = V::template Ror<3>(V::Add(V::Xor(x2, V::Set1(rk[4])), V::Xor(x3, V::Set1(rk[5]))));
    x2 = V::template Ror<5>(V::Add(V::Xor(x1, V::Set1(rk[2])), V::Xor(x2, V::Set1(rk[3]))));
    x1 = V::template Rol<9>(V::Add(V::Xor(x0, V::Set1(rk[0])), V::Xor(x1, V::Set1(rk[1]))));
  }

  [[gnu::always_inline]] static inline void Enc4Rounds(T& x0, T& x1, T& x2, T& x3, const uint32_t* rk) {
    EncRound(x0, x1, x2, x3, rk);
    EncRound(x1, x2, x3, x0, rk + 6);
    EncRound(x2, x3, x0, x1, rk + 12);
    EncRound(x3, x0, x1, x2, rk + 18);
  }

  [[gnu::always_inline]] static inline void DecRound(T& x0, T& x1, T& x2, T& x3, const uint32_t* rk) {
    x0 = V::Xor(V::Sub(V::template Ror<9>(x0), V::Xor(x3, V::Set1(rk[0]))), V::Set1(rk[1]));
    x1 = V::Xor(V::Sub(V::template Rol<5>(x1), V::Xor(x0, V::Set1(rk[2]))), V::Set1(rk[3]));
    x2 = V::Xor(V::Sub(V::template Rol<3>(x2), V::Xor(x1, V::Set1(rk[4]))), V::Set1(rk[5]));
  }

  [[gnu::always_inline]] static inline void Dec4Rounds(T& x0, T& x1, T& x2, T& x3, const uint32_t* rk) {
    DecRound(x0, x1, x2, x3, rk + 18);
    DecRound(x3, x0, x1, x2, rk + 12);
    DecRound(x2, x3, x0, x1, rk + 6);
    DecRound(x1, x2, x3, x0, rk);
  }

  [[gnu::always_inline]] static inline void Encrypt(T& x0, T& x1, T& x2, T& x3, const LeaKeyContext* key) {
    const uint32_t* rk = key->roundKeys;
    for (int r = 0; r < 24; r += 4) Enc4Rounds(x0, x1, x2, x3, rk + 6 * r);
    if (key->rounds > 24) {
      Enc4Rounds(x0, x1, x2, x3, rk + 6 * 24);
      if (key->rounds > 28) Enc4Rounds(x0, x1, x2, x3, rk + 6 * 28);
    }
  }

  [[gnu::always_inline]] static inline void Decrypt(T& x0, T& x1, T& x2, T& x3, const LeaKeyContext* key) {
    const uint32_t* rk = key->roundKeys;
    if (key->rounds > 28) Dec4Rounds(x0, x1, x2, x3, rk + 6 * 28);
    if (key->rounds > 24) Dec4Rounds(x0, x1, x2, x3, rk + 6 * 24);
    for (int r = 20; r >= 0; r -= 4) Dec4Rounds(x0, x1, x2, x3, rk + 6 * r);
  }
};

}  // namespace
}  // namespace cipher::lea
