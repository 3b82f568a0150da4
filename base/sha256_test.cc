#include "base/sha256.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(Sha256, KnownDigests) {
  struct Row {
    const char* name;
    std::string bytes;
    const char* want;
  };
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

TEST(Sha256, FileDigestMatchesTheBytesAndAMissingFileFails) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "velmar-sha256-test.bin";
  const std::string bytes(200'000, '\x5a');
  std::ofstream(path, std::ios::binary) << bytes;
  EXPECT_EQ(base::FileSha256Hex(path.string()).value(), base::Sha256Hex(bytes));
  std::filesystem::remove(path);
  EXPECT_EQ(base::FileSha256Hex(path.string()).error().code, base::ErrorCode::kIo);
}

}  // namespace
