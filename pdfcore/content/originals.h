// Text rewritten in a content keeps what it replaced. The first time a record is rewritten, its
// operator as the producer wrote it is kept in a marked-content sequence around everything
// written in its place. When a later edit writes the text that operator showed back at the place
// it showed it (a value replaced by the tag it replaced), the producer's operator is put back
// byte for byte: its own kerning, which a value spread evenly can't give back, and its own width
// where a line had to be narrowed. What the operator showed, and where, is read again from the
// content with it put back: everything before it leaves the state as it was.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "content/interpreter.h"

namespace pdfcore::content {

// Text shown by one or more records, and where it starts in the device space of the content.
struct ShownText {
  std::u16string text;            // without word spaces
  bool any = false;               // at least one glyph
  std::array<double, 2> start{};  // origin of the first glyph
};

// Adds what `show` shows to `shown`.
void AddShown(const TextShow& show, ShownText& shown);

// The marked content written around a rewritten record (`original`: its operands and operator
// as they stood) and what is written in its place.
std::string OriginalOpening(std::string_view original);
std::string OriginalClosing();

// A kept original found in a content: [begin, end) is the whole marked sequence.
struct MarkedOriginal {
  size_t begin = 0;
  size_t end = 0;
  std::string original;  // the operator as it stood
};

// The kept originals of `data`, in content order, not nested. Sequences that are not exactly
// as OriginalOpening writes them, whose operator is not one text-showing operator, or whose
// content leaves a q or a text object open (or closes one it did not open) are left alone.
std::vector<MarkedOriginal> FindOriginals(std::string_view data);

// Whether `shown` is `original`'s text, starting where it did (or anywhere, when `placeKnown`:
// the text before it on its line is being put back as it was). Where it ends does not matter:
// put back, the original ends where it did.
bool ShowsAsOriginal(const ShownText& shown, const ShownText& original, bool placeKnown);

}  // namespace pdfcore::content
