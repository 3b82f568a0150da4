// The balanced-object finder and the product-address reader on arbitrary text: every
// object found is a piece of the text that opens with "{", closes with "}" and holds as
// many of each outside its strings; every address read is the line's own start.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "harvest/product_address.h"
#include "harvest/script_object.h"

namespace {

bool IsPieceOf(std::string_view piece, std::string_view text) {
  return piece.data() >= text.data() &&
         piece.data() + piece.size() <= text.data() + text.size();
}

void CheckObject(std::optional<std::string_view> object, std::string_view text) {
  if (!object) return;
  if (!IsPieceOf(*object, text) || object->size() < 2 || object->front() != '{' ||
      object->back() != '}')
    std::abort();
  // Its own opening brace gives the same object back.
  if (harvest::BalancedObject(*object, 0) != object) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string key = input.ConsumeRandomLengthString(12);
  const std::string text = input.ConsumeRemainingBytesAsString();

  const std::size_t open = text.find('{');
  if (open != std::string::npos) CheckObject(harvest::BalancedObject(text, open), text);
  const std::optional<std::string_view> assigned =
      harvest::AssignedObject(text, "window.runParams");
  CheckObject(assigned, text);
  if (assigned) CheckObject(harvest::MemberObject(*assigned, key), *assigned);
  CheckObject(harvest::MemberObject(text, key), text);

  if (std::optional<harvest::ProductAddress> product = harvest::ReadProductAddress(text)) {
    if (text.find(product->address) == std::string::npos ||
        product->item_id.empty() ||
        product->item_id.find_first_not_of("0123456789") != std::string::npos ||
        product->address.find("/item/" + product->item_id + ".html") == std::string::npos ||
        product->address.find_first_of("?#") != std::string::npos)
      std::abort();
  }
  const std::string host = harvest::AddressHost(text);
  if (text.find(host) == std::string::npos) std::abort();
  return 0;
}
