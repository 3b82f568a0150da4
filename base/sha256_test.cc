/*
 * Checks digests against known values, the two ways of compressing against each other, and the
 * digest of a file against that of the same bytes in memory.
 */
#include "base/sha256.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/sha256_blocks.h"
#include "tests/fixtures/temp_folder.h"

namespace {

TEST(Sha256, KnownDigests) {
  struct Row {
    const char* name;
    std::string bytes;
    const char* want;
  };
  // The empty input is padding alone. The 56 bytes leave no room for the length, so a second block
  // is needed. A million bytes are exactly 15,625 blocks, so the padding gets a block of its own.
  const Row kRows[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks of padding (56 bytes)",
       "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a million a's", std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(base::Sha256Hex(row.bytes), row.want);
  }
}

// The known digests above go through whichever way this processor takes; here the
// processor's SHA instructions must agree with the portable rounds on every run of
// blocks, from one block to many, whatever the state they start from.
TEST(Sha256, ProcessorInstructionsAgreeWithThePortableRounds) {
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<unsigned char> data(64 * 40);
  for (unsigned char& byte : data) byte = static_cast<unsigned char>(random());
  for (const std::size_t blocks : {1, 2, 3, 17, 40}) {
    SCOPED_TRACE(blocks);
    std::uint32_t portable[8], accelerated[8];
    // Both ways must start from the same state, or their results could not be compared.
    for (int i = 0; i < 8; ++i) portable[i] = accelerated[i] = random();
    base::Sha256BlocksPortable(portable, data.data(), blocks);
    // Without the instructions there is nothing to compare, so the test reports itself as skipped
    // instead of passed.
    if (!base::Sha256BlocksAccelerated(accelerated, data.data(), blocks))
      GTEST_SKIP() << "this processor has no SHA instructions";
    for (int i = 0; i < 8; ++i) EXPECT_EQ(accelerated[i], portable[i]) << "word " << i;
  }
}

TEST(Sha256, FileDigestMatchesTheBytesAndAMissingFileFails) {
  const testing_support::TempFolder folder("sha256_");
  const std::filesystem::path path = folder / "bytes.bin";
  // More than one read of FileSha256Hex: three full pieces of 65,536 bytes and a short one of
  // 3,392.
  const std::string bytes(200'000, '\x5a');
  std::ofstream(path, std::ios::binary) << bytes;
  EXPECT_EQ(base::FileSha256Hex(path.string()).value(), base::Sha256Hex(bytes));
  std::filesystem::remove(path);
  EXPECT_EQ(base::FileSha256Hex(path.string()).error().code, base::ErrorCode::kIo);
}

}  // namespace
