/*
 * Maps colour space names and colour values to ColorTable tokens. Spaces are cached by resource
 * name in spaces_, and colours by space, components and pattern name in colors_. A two-slot list
 * of the latest colours is checked before that map. Only found spaces and new colours are added to
 * the table.
 */
#include "content/colors.h"

namespace pdfcore::content {

namespace {

// Device spaces by their full or abbreviated (inline image) names.
bool DeviceSpace(const std::string& name, int32_t& token, std::vector<double>& initial) {
  if (name == "DeviceGray" || name == "G") {
    token = kDeviceGray;
    // Each device space starts at black: gray 0, RGB 0 0 0, CMYK 0 0 0 1.
    initial = {0};
  } else if (name == "DeviceRGB" || name == "RGB") {
    token = kDeviceRgb;
    initial = {0, 0, 0};
  } else if (name == "DeviceCMYK" || name == "CMYK") {
    token = kDeviceCmyk;
    initial = {0, 0, 0, 1};
  } else {
    return false;
  }
  return true;
}

std::string FamilyOf(QPDFObjectHandle space) {
  // QPDF names carry their slash; substr(1) drops it, so "/ICCBased" gives "ICCBased".
  if (space.isName()) return space.getName().substr(1);
  if (space.isArray() && space.getArrayNItems() > 0 && space.getArrayItem(0).isName()) {
    return space.getArrayItem(0).getName().substr(1);
  }
  return {};
}

}  // namespace

void ColorResolver::SelectSpace(const std::string& name, QPDFObjectHandle resources,
                                ColorValue& color) {
  Space space{kDeviceGray, {0}};
  // Device names are checked first, so a resource entry under the name DeviceRGB is never looked
  // up.
  if (!DeviceSpace(name, space.token, space.initial)) {
    auto found = spaces_.find(name);
    // The cache is keyed by name alone: once a name is resolved, later calls return that space
    // whatever `resources` they pass.
    if (found != spaces_.end()) {
      space = found->second;
    } else {
      space = ResolveNamed(name, resources);
    }
  }
  color.space = space.token;
  color.components = space.initial;
  color.patternName.clear();
  color.pattern = QPDFObjectHandle();
}

ColorResolver::Space ColorResolver::ResolveNamed(const std::string& name,
                                                 QPDFObjectHandle resources) {
  QPDFObjectHandle object;
  // "Pattern" needs no resource entry. It becomes the name object /Pattern, which is not a device
  // space, so it goes into the table as a space of its own.
  if (name == "Pattern") {
    object = QPDFObjectHandle::newName("/Pattern");
  } else if (resources.isDictionary()) {
    QPDFObjectHandle spaces = resources.getKey("/ColorSpace");
    if (spaces.isDictionary()) object = spaces.getKey("/" + name);
  }
  if (!object.isInitialized() || object.isNull()) {
    reporter_.Once("colorspace:" + name, 0, "Colour space /" + name + " not found in resources",
                   kReportWarning | kReportSyntax);
    return Space{kDeviceGray, {0}};  // not cached: unknown names must not grow the map
  }
  Space space{kDeviceGray, {0}};
  std::string family = FamilyOf(object);
  // Only a bare name of a device space (an entry /CS0 → /DeviceRGB) maps to the device token. An
  // array such as [/ICCBased …] is added to the table, even [/DeviceRGB].
  if (!(object.isName() && DeviceSpace(family, space.token, space.initial))) {
    // When the object has no family name, the resource name labels the table entry.
    space.token = table_.AddSpace(ColorSpaceEntry{family.empty() ? name : family, object});
    space.initial = InitialColor(family, object);
  }
  spaces_[name] = space;
  return space;
}

uint32_t ColorResolver::ColorToken(const ColorValue& color) {
  // Both slots are checked before the map, so a fill and stroke colour used in turn are found
  // without building a key.
  for (const std::optional<Recent>& recent : recent_) {
    if (recent && recent->color == color) return recent->token;
  }
  auto key = std::make_tuple(color.space, color.components.ToVector(), color.patternName);
  auto found = colors_.find(key);
  uint32_t token = 0;
  if (found != colors_.end()) {
    token = found->second;
  } else {
    token = table_.AddColor(ColorEntry{std::get<1>(key), color.patternName, color.pattern});
    colors_.emplace(std::move(key), token);
  }
  // The slots are overwritten in turn, 0, 1, 0, …, so the latest two distinct requests stay.
  recent_[nextRecent_] = Recent{color, token};
  nextRecent_ = (nextRecent_ + 1) % recent_.size();
  return token;
}

}  // namespace pdfcore::content
