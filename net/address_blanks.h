// net/address_blanks.h: addresses with blanks, as pages sometimes write them.
#pragma once

#include <string>
#include <string_view>

namespace net {

// `url` with the blanks around it dropped and each blank inside it sent as %20, as the
// system's download services do; curl would refuse it as it stands.
std::string WithBlanksEncoded(std::string_view url);

}  // namespace net
