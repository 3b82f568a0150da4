/*
 * Keeps a page by making the folder, gzipping the page behind its comment line and writing the
 * result through ReplaceFile; the first step that fails ends the call with its error.
 */
#include "harvest/unrecognised_page.h"

#include <algorithm>

#include "base/ensure_folder.h"
#include "base/gzip.h"
#include "base/replace_file.h"
#include "text/replace_all.h"

namespace harvest {

base::Result<base::SystemPath> KeepUnrecognisedPage(const base::SystemPath& save_folder,
                                                    const std::string& item_id,
                                                    const std::string& address,
                                                    const std::string& time,
                                                    std::string_view page) {
  const base::SystemPath folder = save_folder + kUnrecognisedFolder;
  if (base::Result<void> made = base::MakeFolder(folder.native()); !made)
    return std::unexpected(made.error());
  // "--" would end the comment early; in an address it reads the same escaped.
  const std::string comment =
      "<!-- velmar kept this page: " + text::ReplaceAll(address, "--", "%2D%2D") +
      " at " + time + " -->\n";
  base::Result<std::string> packed = base::Gzip(comment + std::string(page));
  if (!packed) return std::unexpected(packed.error());
  std::string stamp = time;
  // Windows allows no colon in a file name, so the time loses its separators: "16:13:36Z" becomes
  // "161336Z". The stamp is no finer than `time`, so the same item kept twice with an equal `time`
  // gets the same path.
  std::erase_if(stamp, [](char c) { return c == ':' || c == '-'; });
  const base::SystemPath path = folder + "/" + item_id + "-" + stamp + ".html.gz";
  if (base::Result<void> written = base::ReplaceFile(path.native(), *packed); !written)
    return std::unexpected(written.error());
  return path;
}

}  // namespace harvest
