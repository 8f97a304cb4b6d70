// The owner of everything the library keeps for one document: the QPDF object, its fonts and
// colours, and the state other parts keep per document (what it remembers of its contents, its
// annotation handles, its text output). All of it goes together when the document is replaced
// or closed, so a new document never finds the state of an old one.
//
// A part that must finish its work before the document is written (the text output subsets the
// fonts it wrote with only when every glyph is known) registers a hook that runs right before.
#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>

#include "base/color_table.h"
#include "base/errors.h"
#include "fonts/font_cache.h"

namespace pdfcore {

class OpenDocument {
 public:
  // `errors`: where fonts report what they can't read; it outlives the document.
  OpenDocument(std::shared_ptr<QPDF> pdf, ErrorSink& errors);
  OpenDocument(const OpenDocument&) = delete;
  OpenDocument& operator=(const OpenDocument&) = delete;
  ~OpenDocument();

  QPDF& Pdf() { return *pdf_; }
  FontCache& Fonts() { return fonts_; }
  ColorTable& Colors() { return colors_; }

  // The state of type T kept for this document, made from `args` on first use.
  template <class T, class... Args>
  T& State(Args&&... args) {
    auto& slot = state_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>(std::forward<Args>(args)...);
    return *static_cast<T*>(slot.get());
  }
  // The state of type T when it was made; null otherwise.
  template <class T>
  T* FindState() {
    auto found = state_.find(std::type_index(typeid(T)));
    return found != state_.end() ? static_cast<T*>(found->second.get()) : nullptr;
  }

  // Runs `hook` right before every writing of the document, in the order hooks were added.
  void BeforeWrite(std::function<void(ErrorSink&)> hook);
  void RunBeforeWrite(ErrorSink& errors);

 private:
  // Declared in the order of need: the state uses the fonts and colours, which use the document,
  // so they are released the other way round.
  std::shared_ptr<QPDF> pdf_;
  ColorTable colors_;
  FontCache fonts_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state_;
  std::vector<std::function<void(ErrorSink&)>> beforeWrite_;
};

}  // namespace pdfcore
