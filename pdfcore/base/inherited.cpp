#include "base/inherited.h"

namespace pdfcore {

QPDFObjectHandle InheritedDictionary(QPDFObjectHandle owner, const std::string& key) {
  if (owner.isStream()) {
    QPDFObjectHandle own = owner.getDict().getKey(key);
    return own.isDictionary() ? own : QPDFObjectHandle::newNull();
  }
  QPDFObjectHandle node = owner;
  for (int depth = 0; depth <= kMaxPageTreeDepth && node.isDictionary(); ++depth) {
    QPDFObjectHandle value = node.getKey(key);
    if (value.isDictionary()) return value;
    node = node.getKey("/Parent");
  }
  return QPDFObjectHandle::newNull();
}

}  // namespace pdfcore
