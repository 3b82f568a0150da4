// base/sha256_blocks.h: the SHA-256 compression of whole 64-byte blocks, behind
// base/sha256.h. Two ways to the same result: the portable one, and the processor's
// SHA instructions where it has them (most x86-64 processors since 2017), several
// times faster on the pictures a run stores.
#pragma once

#include <cstddef>
#include <cstdint>

namespace base {

// Folds `blocks` consecutive 64-byte blocks at `data` into `state`.
void Sha256BlocksPortable(std::uint32_t state[8], const unsigned char* data,
                          std::size_t blocks);

// The same with the processor's SHA instructions; false, with `state` untouched, where
// the processor has none.
bool Sha256BlocksAccelerated(std::uint32_t state[8], const unsigned char* data,
                             std::size_t blocks);

}  // namespace base
