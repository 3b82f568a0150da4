// harvest/unrecognised_page.h: a product page no reader can read, kept for a report.
// When the marketplace changes its pages again, the seller can send the file to the
// developers, who see exactly what the program saw.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/system_path.h"

namespace harvest {

// The folder inside the save folder that holds the kept pages.
inline constexpr char kUnrecognisedFolder[] = "unrecognised-pages";

// Writes `page` gzip-compressed to <save_folder>unrecognised-pages/<item
// id>-<time>.html.gz behind an HTML comment naming `address` and the time, `time` as
// ProductRecord's
// ("2026-12-19T16:13:36Z"). `save_folder` ends in "/". Returns the file's path; fails
// with kIo when the folder or file cannot be written.
base::Result<base::SystemPath> KeepUnrecognisedPage(const base::SystemPath& save_folder,
                                                    const std::string& item_id,
                                                    const std::string& address,
                                                    const std::string& time,
                                                    std::string_view page);

}  // namespace harvest
