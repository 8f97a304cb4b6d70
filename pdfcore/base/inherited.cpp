/*
 * Finds what a page takes from the page tree by walking its /Parent links upward, never past
 * kMaxPageTreeDepth + 1 nodes, so a loop of links still ends. InheritedDictionary skips values
 * that aren't dictionaries and keeps climbing, while InheritedRectangle stops at the first node
 * that has the key at all. VisiblePageBox takes the media and crop boxes found this way and
 * returns their overlap.
 */
#include "base/inherited.h"

#include <algorithm>
#include <cmath>

namespace pdfcore {

namespace {

// A rectangle of four finite numbers, corners put in order.
std::optional<std::array<double, 4>> RectangleOf(QPDFObjectHandle value) {
  // A box needs exactly four entries; any other count, or any item that isn't a number, makes the
  // whole box unusable.
  if (!value.isArray() || value.getArrayNItems() != 4) return std::nullopt;
  std::array<double, 4> v{};
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle item = value.getArrayItem(i);
    if (!item.isNumber()) return std::nullopt;
    v[static_cast<size_t>(i)] = item.getNumericValue();
    if (!std::isfinite(v[static_cast<size_t>(i)])) return std::nullopt;
  }
  // Corners may be written in any order: [612 792 0 0] comes back as 0 0 612 792.
  return std::array<double, 4>{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                               std::max(v[1], v[3])};
}

// The nearest node that has the key decides. If its value is not a usable rectangle, the result is
// nullopt, and the nodes above are not consulted.
std::optional<std::array<double, 4>> InheritedRectangle(QPDFObjectHandle page,
                                                        const std::string& key) {
  QPDFObjectHandle node = page;
  // depth runs from 0 to 64 inclusive, 65 nodes at most. The walk ends early when /Parent is
  // missing, because getKey then gives a non-dictionary.
  for (int depth = 0; depth <= kMaxPageTreeDepth && node.isDictionary(); ++depth) {
    if (node.hasKey(key)) return RectangleOf(node.getKey(key));
    node = node.getKey("/Parent");
  }
  return std::nullopt;
}

}  // namespace

QPDFObjectHandle InheritedDictionary(QPDFObjectHandle owner, const std::string& key) {
  if (owner.isStream()) {
    QPDFObjectHandle own = owner.getDict().getKey(key);
    return own.isDictionary() ? own : QPDFObjectHandle::newNull();
  }
  QPDFObjectHandle node = owner;
  // Unlike the rectangle walk, a key whose value is not a dictionary does not end the search: the
  // node above is tried.
  for (int depth = 0; depth <= kMaxPageTreeDepth && node.isDictionary(); ++depth) {
    QPDFObjectHandle value = node.getKey(key);
    if (value.isDictionary()) return value;
    node = node.getKey("/Parent");
  }
  return QPDFObjectHandle::newNull();
}

std::optional<std::array<double, 4>> VisiblePageBox(QPDFObjectHandle page) {
  if (!page.isDictionary()) return std::nullopt;
  const auto media = InheritedRectangle(page, "/MediaBox");
  if (!media) return std::nullopt;
  const auto crop = InheritedRectangle(page, "/CropBox");
  if (!crop) return media;
  // The overlap of the two boxes. With media 0 0 612 792 and crop 50 50 700 700, the result is 50
  // 50 612 700.
  const std::array<double, 4> box{
      std::max((*crop)[0], (*media)[0]), std::max((*crop)[1], (*media)[1]),
      std::min((*crop)[2], (*media)[2]), std::min((*crop)[3], (*media)[3])};
  // A crop box outside the media box is damaged: viewers fall back on the media box.
  if (!(box[0] < box[2] && box[1] < box[3])) return media;
  return box;
}

}  // namespace pdfcore
