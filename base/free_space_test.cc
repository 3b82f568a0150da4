/*
 * Compares FreeBytes with the standard library's view of the temporary folder, then checks the
 * whole error text for a missing path.
 */
#include "base/free_space.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(FreeBytes, AgreesWithTheSystemAndNamesAMissingPath) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const base::Result<std::uint64_t> free = base::FreeBytes(folder.string());
  ASSERT_TRUE(free.has_value()) << free.error().detail;
  // Other processes write meanwhile, so only the bounds are exact.
  EXPECT_GT(*free, 0u);
  // Capacity is the file system's total size, so it bounds the result however much others write or
  // delete.
  EXPECT_LE(*free, std::filesystem::space(folder).capacity);
  const base::Result<std::uint64_t> missing = base::FreeBytes("/no/such/folder/here");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().detail,
            "cannot ask the free space of /no/such/folder/here: No such file or directory");
}
