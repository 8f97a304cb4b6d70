// Page attributes that a page inherits from the page tree above it (/Resources above all).
#pragma once

#include <array>
#include <optional>
#include <string>

#include <qpdf/QPDFObjectHandle.hh>

namespace pdfcore {

// Page trees deeper than this are damaged or loop back on themselves.
inline constexpr int kMaxPageTreeDepth = 64;

// The dictionary under `key` (such as "/Resources") of a page, or of the nearest node of the
// page tree above it that has one, as QPDFPageObjectHelper::getAttribute finds it, but with a
// bound on the depth, so /Parent links that loop end the walk. A form XObject inherits nothing:
// its own dictionary or none. Null when there is none.
QPDFObjectHandle InheritedDictionary(QPDFObjectHandle owner, const std::string& key);

// What a viewer shows of a page: its /CropBox (inherited like /Resources) clipped to its
// /MediaBox, as llx, lly, urx, ury. None when the page has no usable media box.
std::optional<std::array<double, 4>> VisiblePageBox(QPDFObjectHandle page);

}  // namespace pdfcore
