// The tag in front of the name of an embedded font subset ("ABCDEF+Name").
#pragma once

#include <algorithm>
#include <string_view>

#include "base/ascii.h"

namespace pdfcore {

// Six letters or digits and a plus sign. Most producers write six capitals; Prawn writes six
// lower-case hex digits, and the record's font must still be recognised as the one the caller
// names without the tag.
constexpr std::string_view WithoutSubsetPrefix(std::string_view name) {
  constexpr std::size_t kTagLength = 6;
  if (name.size() > kTagLength + 1 && name[kTagLength] == '+' &&
      std::all_of(name.begin(), name.begin() + kTagLength, ascii::IsAlnum)) {
    name.remove_prefix(kTagLength + 1);
  }
  return name;
}

}  // namespace pdfcore
