/*
 * Gives an owner, a stream or a dictionary, a /Resources dictionary of its own that can be edited,
 * and files objects in it under names such as "/CvF1". EditableResources is called first for an
 * owner; ResourceName then adds entries to the dictionary it returns, reusing the name of an entry
 * that already holds the same object.
 */
#include "textout/resources.h"

#include <map>
#include <string>

#include "base/inherited.h"

namespace pdfcore {
namespace {

// Indirect objects match only when both are indirect with the same object and generation numbers;
// two direct objects match when their unparsed text is equal.
bool SameObject(QPDFObjectHandle a, QPDFObjectHandle b) {
  if (a.isIndirect() || b.isIndirect()) {
    return a.isIndirect() && b.isIndirect() && a.getObjGen() == b.getObjGen();
  }
  return a.unparse() == b.unparse();
}

}  // namespace

QPDFObjectHandle EditableResources(QPDFObjectHandle owner) {
  QPDFObjectHandle holder = owner.isStream() ? owner.getDict() : owner;
  QPDFObjectHandle resources = holder.getKey("/Resources");
  if (resources.isDictionary()) return resources;
  // With no /Resources of its own, the owner gets a shallow copy of the inherited dictionary, or a
  // new empty one, so names added later land in the owner's own entry.
  QPDFObjectHandle inherited = InheritedDictionary(owner, "/Resources");
  resources =
      inherited.isDictionary() ? inherited.shallowCopy() : QPDFObjectHandle::newDictionary();
  holder.replaceKey("/Resources", resources);
  return holder.getKey("/Resources");
}

std::string ResourceName(QPDFObjectHandle resources, const std::string& category,
                         QPDFObjectHandle object, std::string_view prefix) {
  QPDFObjectHandle entries = resources.getKey(category);
  if (!entries.isDictionary()) {
    resources.replaceKey(category, QPDFObjectHandle::newDictionary());
    entries = resources.getKey(category);
  }
  // One copy of the entries: ditems() gathers the keys again for its end.
  std::map<std::string, QPDFObjectHandle> named = entries.getDictAsMap();
  for (auto& [key, value] : named) {
    if (SameObject(value, object)) return key;
  }
  // Takes the first unused number after the prefix: with "/CvF1" and "/CvF2" taken, prefix "CvF"
  // gives "/CvF3".
  for (int n = 1;; ++n) {
    std::string name = "/" + std::string(prefix) + std::to_string(n);
    if (!entries.hasKey(name)) {
      entries.replaceKey(name, object);
      return name;
    }
  }
}

}  // namespace pdfcore
