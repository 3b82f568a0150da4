// ReadSiteApiPage: arbitrary bytes never break it; and any ASCII address placed in a
// well-formed answer (escaped as JSON) comes back exactly as PictureAddress gives it
// when that is a web address, and not at all otherwise.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "harvest/picture_address.h"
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
  const std::string want = harvest::PictureAddress(address);
  const std::vector<std::string> expected =
      harvest::IsWebAddress(want) ? std::vector<std::string>{want} : std::vector<std::string>{};
  if (page->main.addresses != expected) std::abort();
  return 0;
}
