// ReadSiteApiPage: arbitrary bytes never break it; and any ASCII address placed in a
// well-formed answer comes back as itself or cut right behind a picture extension that
// a "_" follows, "//" completed to https.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "harvest/site_api_page_reader.h"

namespace {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool EndsInExtension(const std::string& text) {
  for (const char* extension : {".jpg", ".jpeg", ".png", ".webp", ".gif"}) {
    const std::string want(extension);
    if (text.size() < want.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < want.size(); ++i) {
      char c = text[text.size() - want.size() + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = same && c == want[i];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::string address = input.ConsumeRandomLengthString(512);
  for (char& c : address) c = static_cast<char>(0x20 + static_cast<unsigned char>(c) % 0x5F);
  const std::string rest = input.ConsumeRemainingBytesAsString();
  (void)harvest::ReadSiteApiPage(rest);

  const std::string answer = "cb({\"data\":{\"result\":{\"HEADER_IMAGE_PC\":{\"imagePathList\":[" +
                             JsonString(address) + "]}}},\"ret\":[\"SUCCESS::ok\"]})";
  base::Result<harvest::ProductPage> page = harvest::ReadSiteApiPage(answer);
  if (!page) std::abort();
  if (address.empty()) {
    if (!page->main.addresses.empty()) std::abort();
    return 0;
  }
  if (page->main.addresses.size() != 1) std::abort();
  std::string got = page->main.addresses[0];
  std::string given = address;
  if (given.starts_with("//")) {
    if (!got.starts_with("https:")) std::abort();
    got.erase(0, 6);
  }
  if (!given.starts_with(got)) std::abort();
  if (got.size() < given.size() && (!EndsInExtension(got) || given[got.size()] != '_')) {
    std::abort();
  }
  return 0;
}
