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

// Text shown by one or more records, in the device space of the content.
struct ShownText {
  std::u16string text;            // without word spaces
  bool any = false;               // at least one glyph
  std::array<double, 2> start{};  // origin of the first glyph
  std::array<double, 2> end{};    // where the last glyph ends
};

// Adds what `show` shows to `shown`.
void AddShown(const TextShow& show, ShownText& shown);

// A record as it stood before it was first rewritten.
struct OriginalRecord {
  std::string operatorBytes;  // its operands and operator
};

// The marked content written around a rewritten record and what is written in its place.
std::string OriginalOpening(const OriginalRecord& original);
std::string OriginalClosing();

// A kept original found in a content: [begin, end) is the whole marked sequence.
struct MarkedOriginal {
  size_t begin = 0;
  size_t end = 0;
  OriginalRecord original;
};

// Whether `data` may hold kept originals at all (a quick test before reading it).
bool MayHoldOriginals(std::string_view data);

// The kept originals of `data`, in content order, not nested. Sequences that are not exactly
// as OriginalOpening writes them, or whose operator is not one text-showing operator, are
// left alone.
std::vector<MarkedOriginal> FindOriginals(std::string_view data);

// Whether `shown` is `original`'s text, starting where it did (or anywhere, when `placeKnown`:
// the text before it on its line is being put back as it was). Where it ends does not matter:
// put back, the original ends where it did.
bool ShowsAsOriginal(const ShownText& shown, const ShownText& original, bool placeKnown);

}  // namespace pdfcore::content
