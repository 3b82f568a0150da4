/*
 * Runs a table of errno values through CauseOfErrno and SystemError, and checks that both give the
 * same cause and that the detail joins the context to the description.
 */
#include "base/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace base {
namespace {

TEST(SystemError, TheCauseComesFromTheErrnoValueNotItsWords) {
  struct Row {
    const char* name;
    int error;
    Cause want;
  };
  // EACCES and EPERM share a cause, as do ENOTDIR and EEXIST. EIO has no case of its own in the
  // switch, so its row covers the default branch.
  const Row kRows[] = {
      {"a full disk", ENOSPC, Cause::kNoSpace},
      {"a read-only file system", EROFS, Cause::kReadOnly},
      {"access refused", EACCES, Cause::kPermission},
      {"an operation not permitted", EPERM, Cause::kPermission},
      {"nothing there", ENOENT, Cause::kNotFound},
      {"a file where a folder goes", ENOTDIR, Cause::kFileInTheWay},
      {"a name taken", EEXIST, Cause::kFileInTheWay},
      {"a device gone", ENODEV, Cause::kNoDrive},
      {"memory gone", ENOMEM, Cause::kOutOfMemory},
      {"a file too large for the file system", EFBIG, Cause::kTooLarge},
      {"a refused connection", ECONNREFUSED, Cause::kConnectionRefused},
      {"a reset connection", ECONNRESET, Cause::kConnectionReset},
      {"a closed pipe", EPIPE, Cause::kConnectionReset},
      {"an input/output error", EIO, Cause::kOther},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CauseOfErrno(row.error), row.want);
    const Error error = SystemError("cannot write /x", row.error);
    EXPECT_EQ(error.cause, CauseCode(row.want));
    // The expected text is built with SystemErrorText because the system's wording can differ
    // between platforms and locales.
    EXPECT_EQ(error.detail, "cannot write /x: " + SystemErrorText(row.error));
  }
}

}  // namespace
}  // namespace base
