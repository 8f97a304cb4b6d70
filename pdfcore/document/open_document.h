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
    if (T* made = FindState<T>()) return *made;
    // Made before it is listed: making it may make other state.
    auto made = std::make_shared<T>(std::forward<Args>(args)...);
    T& state = *made;
    state_.emplace_back(std::type_index(typeid(T)), std::move(made));
    return state;
  }
  // The state of type T when it was made; null otherwise.
  template <class T>
  T* FindState() {
    std::shared_ptr<void>* slot = FindSlot(typeid(T));
    return slot ? static_cast<T*>(slot->get()) : nullptr;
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
  // A few kinds of state, looked up for nearly every call: a short list compared by type beats
  // hashing the type's name.
  std::shared_ptr<void>* FindSlot(const std::type_info& type) {
    for (auto& [kind, slot] : state_) {
      if (kind == type) return &slot;
    }
    return nullptr;
  }
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> state_;
  std::vector<std::function<void(ErrorSink&)>> beforeWrite_;
};

}  // namespace pdfcore
