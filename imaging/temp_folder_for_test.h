// imaging/temp_folder_for_test.h: a new, empty folder of one test's own under the
// test temporary folder, for the tests that write picture files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace imaging {

// The folder's path ending in "/", or empty when none could be made. Its name starts
// with `prefix`; create_directory makes it only when no folder of that name exists,
// so two test processes never share one.
inline std::string MakeTempFolderForTest(const std::string& prefix) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / (prefix + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(folder, error)) return folder.string() + "/";
  }
  return std::string();
}

}  // namespace imaging
