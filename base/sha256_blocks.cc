/*
 * Runs the SHA-256 compression over whole 64-byte blocks and updates the eight state words in
 * place, once with x86 SHA instructions and once in plain C++. Both give the same state for the
 * same input. Sha256BlocksAccelerated reports whether it did the work, and on false the caller
 * runs the portable version with the same arguments. Padding and length are the caller's task.
 */
#include "base/sha256_blocks.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define VELMAR_SHA_X86 1
#endif

namespace base {
namespace {

// Aligned to 16 bytes because ShaBlocks reads four constants at a time with an aligned load, which
// faults on other addresses.
alignas(16) constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

// n must lie between 1 and 31: with 0, the left shift by 32 would be undefined.
constexpr std::uint32_t Rotate(std::uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}

#ifdef VELMAR_SHA_X86
bool HasShaInstructions() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // SSSE3 and SSE4.1 (leaf 1, ecx bits 9 and 19) and SHA (leaf 7, ebx bit 29).
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool sse = (ecx & (1u << 9)) && (ecx & (1u << 19));
  // Leaf 7 is asked for only after leaf 1 has passed, and the call itself fails where the
  // processor has no such leaf.
  if (!sse || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  return (ebx & (1u << 29)) != 0;
}

// The state lives in two registers as the instructions want it: ABEF and CDGH. Each
// group of four rounds adds its four message words and round constants, and the
// message schedule is extended four words at a time.
__attribute__((target("sha,ssse3,sse4.1"))) void ShaBlocks(std::uint32_t state[8],
                                                           const unsigned char* data,
                                                           std::size_t blocks) {
  // Reverses the bytes within each 32-bit word, as the message is big-endian: the bytes 61 62 63
  // 80 become 0x61626380.
  const __m128i byte_order = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  // The variable names list the words from the highest lane to the lowest. Loading a, b, c, d from
  // memory therefore gives dcba, and these four steps regroup the halves into abef and cdgh.
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abef_before = abef;
    const __m128i cdgh_before = cdgh;
    // A ring of the latest 16 schedule words; group 4 overwrites w[0], which holds words 0 to 3,
    // once it has used them.
    __m128i w[4];
#pragma GCC unroll 16
    for (int group = 0; group < 16; ++group) {
      __m128i& words = w[group % 4];
      if (group < 4) {
        words = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)),
            byte_order);
      } else {
        // w[t] = s1(w[t-2]) + w[t-7] + s0(w[t-15]) + w[t-16], four t at once: words
        // still holds the group four back.
        const __m128i back1 = w[(group + 3) % 4], back2 = w[(group + 2) % 4];
        const __m128i back3 = w[(group + 1) % 4];
        // msg1 adds s0 to the oldest words, the alignr picks w[t-7] (words 9 to 12 for t = 16),
        // and msg2 adds s1, taking the last two of its inputs from the words it is just producing.
        words = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(words, back3),
                                                   _mm_alignr_epi8(back1, back2, 4)),
                                     back1);
      }
      __m128i message = _mm_add_epi32(
          words, _mm_load_si128(reinterpret_cast<const __m128i*>(&kRound[4 * group])));
      // Each call does two rounds with the lower two message words and returns the new ABEF, while
      // the old ABEF serves as the next CDGH. The result thus goes into the other variable, and
      // after the second call both names are right again.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      // Moves the upper two words down for the second pair of rounds.
      message = _mm_shuffle_epi32(message, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }
  // Undoes the regrouping from the start, so that the state lies in memory as a to h, as the
  // portable version leaves it.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}
#endif

}  // namespace

void Sha256BlocksPortable(std::uint32_t state[8], const unsigned char* data,
                          std::size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) {
    std::array<std::uint32_t, 64> w;
    for (int i = 0; i < 16; ++i) {
      // Widened before shifting: an unsigned char would become a signed int, and 0x80 << 24 does
      // not fit one.
      w[i] = std::uint32_t{data[4 * i]} << 24 | std::uint32_t{data[4 * i + 1]} << 16 |
             std::uint32_t{data[4 * i + 2]} << 8 | std::uint32_t{data[4 * i + 3]};
    }
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 =
          Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 =
          Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t s1 = Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25);
      // Where a bit of e is 1 the bit of f is taken, otherwise that of g.
      const std::uint32_t choice = (e & f) ^ (~e & g);
      // Sums wrap modulo 2^32, as the algorithm demands; unsigned arithmetic makes that well
      // defined.
      const std::uint32_t t1 = h + s1 + choice + kRound[i] + w[i];
      const std::uint32_t s0 = Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22);
      const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + s0 + majority;
    }
    // The block's result is added to the state it began with, and that sum is the starting state
    // of the next block, so blocks must come in message order.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

bool Sha256BlocksAccelerated(std::uint32_t state[8], const unsigned char* data,
                             std::size_t blocks) {
#ifdef VELMAR_SHA_X86
  // The processor is asked once, on the first call; the language makes this initialisation run
  // once even when several threads arrive together.
  static const bool kHas = HasShaInstructions();
  // Returns before touching state, so the caller can still process the same blocks.
  if (!kHas) return false;
  ShaBlocks(state, data, blocks);
  return true;
#else
  (void)state, (void)data, (void)blocks;
  return false;
#endif
}

}  // namespace base
