#include "document/editor_text_target.h"

#include <map>
#include <string>

#include "base/inherited.h"

namespace pdfcore {

const TextStateSnapshot& EditorTextTarget::State() const { return editor_.LastTextState(); }

void EditorTextTarget::Append(const std::string& operators) { editor_.AppendOperators(operators); }

void EditorTextTarget::Place(const PlacedText& text) { editor_.PlaceText(text); }

QPDFObjectHandle EditorTextTarget::Owner() const { return editor_.Owner(); }

QPDFObjectHandle EditorTextTarget::FontDictionary(const PdfFont* font) {
  if (!font) return QPDFObjectHandle::newNull();
  std::map<const PdfFont*, QPDFObjectHandle>& found = editor_.FoundFontDictionaries();
  if (const auto known = found.find(font); known != found.end()) return known->second;
  QPDFObjectHandle resources = InheritedDictionary(editor_.Owner(), "/Resources");
  if (!resources.isDictionary()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle entries = resources.getKey("/Font");
  if (!entries.isDictionary()) return QPDFObjectHandle::newNull();
  // One copy of the entries: ditems() gathers the keys again for its end.
  std::map<std::string, QPDFObjectHandle> named = entries.getDictAsMap();
  for (auto& [key, dict] : named) {
    // Direct font dictionaries are loaded anew each time; only numbered ones have an identity.
    if (dict.isIndirect() && dict.isDictionary() && fonts_.Get(dict).get() == font) {
      found.emplace(font, dict);
      return dict;
    }
  }
  return QPDFObjectHandle::newNull();
}

}  // namespace pdfcore
