// The content open for editing as the target of the text output.
#pragma once

#include <string>

#include <qpdf/QPDFObjectHandle.hh>

#include "base/text_state.h"
#include "content/text_content.h"
#include "fonts/font_cache.h"
#include "textout/text_output.h"

namespace pdfcore {

// Fonts are found in the resources of the content's owner (or those it inherits) through
// `fonts`.
class EditorTextTarget final : public TextTarget {
 public:
  EditorTextTarget(content::TextContent& editor, FontCache& fonts)
      : editor_(editor), fonts_(fonts) {}
  const TextStateSnapshot& State() const override;
  void Append(const std::string& operators) override;
  void Place(const PlacedText& text) override;
  QPDFObjectHandle Owner() const override;
  QPDFObjectHandle FontDictionary(const PdfFont* font) override;

 private:
  content::TextContent& editor_;
  FontCache& fonts_;
};

}  // namespace pdfcore
