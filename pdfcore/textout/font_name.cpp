/*
 * Turns font names as producers write them into a FamilyRequest for finding an installed family,
 * and derives a font's look from its name, descriptor flags and style facts. ParseFamilyName
 * strips a subset tag and reads style words after a comma, hyphen or blank. It gathers candidate
 * spellings of the family in the order they are added, and adds installed names for renamed URW,
 * TeX, Libertine and Latin Modern designs. ReadKindFromWords then sets serif and fixed pitch from
 * familiar words. LookOfFont and LookOfRequest reduce a name or a request to a FontLook,
 * LookAlikeFamilies picks fallback families for a look, and IsSameOrMetricAlias tells whether a
 * matched family shares the requested one's metrics.
 */
#include "textout/font_name.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "base/ascii.h"
#include "fonts/font_program.h"
#include "fonts/subset_prefix.h"

namespace pdfcore {
namespace {

// Both arguments must already be lower case; the match is a plain substring search.
bool Contains(std::string_view lowerText, std::string_view lowerWord) {
  return lowerText.find(lowerWord) != std::string_view::npos;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr clamps to the text's length, so a prefix longer than the text never matches.
  return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// ---- style words ----

// Words of a style as producers spell them: "BoldItalicMT" -> bold, italic, mt; "MediItal" ->
// medi, ital; "Semi Bold" -> semi, bold. Cut at blanks and punctuation, where a lower-case
// letter meets an upper-case one, and where letters meet digits.
std::vector<std::string> StyleTokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::string current;
  auto flush = [&] {
    // Tokens are lower-cased here, which is why kStyleWords and the neutral tails are spelled in
    // lower case.
    if (!current.empty()) tokens.push_back(ascii::Lower(current));
    current.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!ascii::IsAlnum(c)) {
      flush();
      continue;
    }
    if (!current.empty()) {
      char previous = current.back();
      bool caseStep = ascii::IsLower(previous) && ascii::IsUpper(c);
      // A cut falls wherever a digit meets a non-digit, in either direction, while capital after
      // capital stays together: "NimbusRomNo9L" gives nimbus, rom, no, 9, l, and "MT" stays one
      // token.
      bool digitStep = ascii::IsDigit(previous) != ascii::IsDigit(c);
      if (caseStep || digitStep) flush();
    }
    current += c;
  }
  flush();
  return tokens;
}

// Weights use the 100 to 900 scale; in width classes, lower means narrower (compressed 2,
// condensed 3, semicondensed 4, extended 7).
struct StyleWord {
  std::string_view word;
  int weight;  // 0: says nothing of the weight
  bool italic;
  int widthClass;  // 0: says nothing of the width
};

// The words are compared whole; "medi" is URW's abbreviation of its bold ("NimbusRomNo9L-Medi"
// is Times Bold), "medium" the weight between regular and semibold.
constexpr StyleWord kStyleWords[] = {
    {"thin", 100, false, 0},
    {"hairline", 100, false, 0},
    {"extralight", 200, false, 0},
    {"ultralight", 200, false, 0},
    {"light", 300, false, 0},
    {"ligh", 300, false, 0},
    {"lt", 300, false, 0},
    {"book", 400, false, 0},
    {"regular", 400, false, 0},
    {"regu", 400, false, 0},
    {"reg", 400, false, 0},
    {"normal", 400, false, 0},
    {"roman", 400, false, 0},
    {"plain", 400, false, 0},
    {"medium", 500, false, 0},
    {"med", 500, false, 0},
    {"medi", 700, false, 0},
    {"semibold", 600, false, 0},
    {"semibd", 600, false, 0},
    {"demibold", 600, false, 0},
    {"demi", 600, false, 0},
    {"sb", 600, false, 0},
    {"bold", 700, false, 0},
    {"bd", 700, false, 0},
    {"extrabold", 800, false, 0},
    {"ultrabold", 800, false, 0},
    {"heavy", 800, false, 0},
    {"black", 900, false, 0},
    {"blac", 900, false, 0},
    {"ultrablack", 900, false, 0},
    {"italic", 0, true, 0},
    {"ital", 0, true, 0},
    {"it", 0, true, 0},
    {"oblique", 0, true, 0},
    {"obli", 0, true, 0},
    {"obl", 0, true, 0},
    {"slanted", 0, true, 0},
    {"slant", 0, true, 0},
    {"inclined", 0, true, 0},
    {"kursiv", 0, true, 0},
    {"condensed", 0, false, 3},
    {"cond", 0, false, 3},
    {"cn", 0, false, 3},
    {"narrow", 0, false, 3},
    {"compressed", 0, false, 2},
    {"semicondensed", 0, false, 4},
    {"extended", 0, false, 7},
    {"expanded", 0, false, 7},
    {"wide", 0, false, 7},
};

// PostScript and foundry tails that say nothing of the style.
bool IsNeutralTail(std::string_view token) {
  // These tokens end a name without naming a style, so ApplyStyleText can still report a text such
  // as "BoldMT" as style only.
  return token == "mt" || token == "ps" || token == "psmt" || token == "std" || token == "pro" ||
         token == "lf" || token == "osf";
}

// "semi" / "demi" / "extra" / "ultra" before a weight or width word, as in "Semi Bold".
std::optional<std::string> JoinedWithModifier(const std::vector<std::string>& tokens, size_t& i) {
  // Example: tokens "semi" and "bold" join to "semibold" (600), and i moves past "bold". A
  // modifier whose join is not in kStyleWords leaves i unchanged and gives nullopt.
  static constexpr std::string_view kModifiers[] = {"semi", "demi", "extra", "ultra"};
  if (i + 1 >= tokens.size()) return std::nullopt;
  if (std::find(std::begin(kModifiers), std::end(kModifiers), tokens[i]) == std::end(kModifiers)) {
    return std::nullopt;
  }
  std::string joined = tokens[i] + tokens[i + 1];
  for (const StyleWord& w : kStyleWords) {
    if (w.word == joined) {
      ++i;
      return joined;
    }
  }
  return std::nullopt;
}

const StyleWord* FindStyleWord(std::string_view token) {
  for (const StyleWord& w : kStyleWords) {
    if (w.word == token) return &w;
  }
  return nullptr;
}

void Apply(const StyleWord& word, FamilyRequest& request) {
  // The heaviest weight wins ("Medium Bold" gives 700), italic only ever turns on, and the last
  // width word wins.
  if (word.weight != 0) request.weight = std::max(request.weight, word.weight);
  if (word.italic) request.style |= kStyleItalic;
  if (word.widthClass != 0) request.widthClass = word.widthClass;
}

// Reads every style word of `text` into the request; true when `text` held nothing else.
bool ApplyStyleText(std::string_view text, FamilyRequest& request) {
  // Every style word is applied, even when other words make the result false; a text with no
  // tokens counts as style only.
  std::vector<std::string> tokens = StyleTokens(text);
  bool onlyStyle = true;
  for (size_t i = 0; i < tokens.size(); ++i) {
    std::string token = tokens[i];
    if (auto joined = JoinedWithModifier(tokens, i)) token = *joined;
    if (const StyleWord* word = FindStyleWord(token)) {
      Apply(*word, request);
    } else if (!IsNeutralTail(token)) {
      onlyStyle = false;
    }
  }
  return onlyStyle;
}

// "Arial Bold Italic" -> "Arial", "ArialBold" -> "Arial", reading the words cut off. Words
// run together with the family are cut only when they carry a style: "TimesNewRoman" keeps
// its "Roman".
std::string_view WithoutTrailingStyleWords(std::string_view family, FamilyRequest& request) {
  // Example: "Arial Bold Italic" reads Italic, then Bold, then stops at "Arial", which has no
  // blank and no capital after its first letter. A last blank-separated word that is neither a
  // style word nor a neutral tail ends the loop with the name unchanged.
  for (;;) {
    size_t blank = family.find_last_of(' ');
    std::string_view word;
    if (blank != std::string_view::npos) {
      word = family.substr(blank + 1);
      const StyleWord* style = FindStyleWord(ascii::Lower(word));
      if (!style && !IsNeutralTail(ascii::Lower(word))) return family;
      if (style) Apply(*style, request);
      family = ascii::Trim(family.substr(0, blank));
      continue;
    }
    // Run together: the last upper-case word ("Bold" in "ArialBold").
    size_t start = family.size();
    while (start > 0 && !ascii::IsUpper(family[start - 1])) --start;
    // A start of 0 or 1 means there is no capital past the first character. A start at the end
    // means the name ends in a capital, as "ArialMT" does. In either case the name is left whole.
    if (start <= 1 || start == family.size()) return family;
    --start;
    word = family.substr(start);
    const StyleWord* style = FindStyleWord(ascii::Lower(word));
    // A word that carries only kWeightRegular, such as "Roman", counts as unmarked and is not cut
    // off.
    bool marked = style && (style->weight != kWeightRegular || style->italic || style->widthClass);
    if (!marked) return family;
    Apply(*style, request);
    family = family.substr(0, start);
  }
}

std::string_view WithoutPostScriptTail(std::string_view family) {
  // "PSMT" is tested before "MT" and "PS", so "TimesNewRomanPSMT" loses the whole tail. At least
  // two characters must remain, so a three-letter name ending in "MT" is kept.
  for (std::string_view tail : {"PSMT", "MT", "PS"}) {
    if (family.size() > tail.size() + 1 && EndsWith(family, tail)) {
      return family.substr(0, family.size() - tail.size());
    }
  }
  return family;
}

// "TimesNewRoman" -> "Times New Roman"; names that already have blanks stay as they are.
std::string SplitCamelCase(std::string_view family) {
  std::string out;
  if (family.find(' ') != std::string_view::npos) return std::string(family);
  for (size_t i = 0; i < family.size(); ++i) {
    // A blank goes only where a lower-case letter meets a capital, so runs of capitals stay
    // together: "LMRoman" is unchanged.
    if (i > 0 && ascii::IsUpper(family[i]) && ascii::IsLower(family[i - 1])) out += ' ';
    out += family[i];
  }
  return out;
}

// Candidates keep the order they were first added in; blanks around a name are trimmed, and empty
// names and repeats are skipped.
void AddCandidate(std::vector<std::string>& candidates, std::string_view family) {
  family = ascii::Trim(family);
  if (family.empty()) return;
  for (const std::string& known : candidates) {
    if (known == family) return;
  }
  candidates.emplace_back(family);
}

// ---- renamed designs ----

// URW's 2000-era names for the PostScript standard fonts, as pdfTeX's `times`, `helvet`,
// `palatino` and Ghostscript embed them, and what Debian installs them as today (the
// fonts-urw-base35 family, then the TeX Gyre one).
struct Rename {
  std::string_view normalized;
  std::array<std::string_view, 2> families;
  // 1 is serif, 0 is sans, and -1 says neither, as for the symbol fonts. An empty family string is
  // skipped by AddCandidate.
  int serif;
  bool fixedPitch;
};
constexpr Rename kUrwRenames[] = {
    {"nimbusromno9l", {"Nimbus Roman", "TeX Gyre Termes"}, 1, false},
    {"nimbussanl", {"Nimbus Sans", "TeX Gyre Heros"}, 0, false},
    {"nimbusmonl", {"Nimbus Mono PS", "TeX Gyre Cursor"}, 0, true},
    {"urwpalladiol", {"P052", "TeX Gyre Pagella"}, 1, false},
    {"urwbookmanl", {"URW Bookman", "TeX Gyre Bonum"}, 1, false},
    {"centuryschl", {"C059", "TeX Gyre Schola"}, 1, false},
    {"urwchanceryl", {"Z003", "TeX Gyre Chorus"}, 1, false},
    {"urwgothicl", {"URW Gothic", "TeX Gyre Adventor"}, 0, false},
    {"standardsyml", {"Standard Symbols PS", ""}, -1, false},
    {"dingbats", {"D050000L", ""}, -1, false},
};

bool AddUrwRenames(const std::string& normalized, FamilyRequest& request) {
  for (const Rename& rename : kUrwRenames) {
    if (normalized != rename.normalized) continue;
    // "NimbusSanL-ReguCond": Helvetica Narrow.
    if (rename.normalized == "nimbussanl" && request.widthClass != 0 && request.widthClass < 5) {
      AddCandidate(request.candidates, "Nimbus Sans Narrow");
    }
    for (std::string_view family : rename.families) AddCandidate(request.candidates, family);
    // A serif value already set is kept, and a -1 from the table leaves it unknown.
    if (request.serif < 0) request.serif = rename.serif;
    request.fixedPitch = request.fixedPitch || rename.fixedPitch;
    return true;
  }
  return false;
}

// TeX's Computer Modern (CMR10, CMBX12, CMTI10) and its T1 forms (EC and cm-super's SFRM1000):
// Latin Modern is the same design, in the same optical sizes.
struct TexCode {
  std::string_view code;
  std::string_view design;  // the Latin Modern family without its size
  int weight;
  bool italic;
};
constexpr TexCode kComputerModern[] = {
    {"rm", "Roman", 400, false},
    {"r", "Roman", 400, false},
    {"bx", "Roman", 700, false},
    {"b", "Roman", 700, false},
    {"ti", "Roman", 400, true},
    {"bxti", "Roman", 700, true},
    {"mi", "Roman", 400, true},
    {"mib", "Roman", 700, true},
    {"sl", "Roman Slanted", 400, true},
    {"bxsl", "Roman Slanted", 700, true},
    {"csc", "Roman Caps", 400, false},
    {"u", "Roman Unslanted", 400, false},
    {"dunh", "Roman Dunhill", 400, false},
    {"ss", "Sans", 400, false},
    {"ssbx", "Sans", 700, false},
    {"ssi", "Sans", 400, true},
    {"sssl", "Sans", 400, true},
    {"ssdc", "Sans Demi Cond", 600, false},
    {"tt", "Mono", 400, false},
    {"sltt", "Mono Slanted", 400, true},
    {"itt", "Mono", 400, true},
    {"tcsc", "Mono Caps", 400, false},
    {"vtt", "Mono Prop", 400, false},
};
constexpr TexCode kEuropeanModern[] = {
    {"rm", "Roman", 400, false},
    {"bx", "Roman", 700, false},
    {"rb", "Roman", 700, false},
    {"ti", "Roman", 400, true},
    {"bi", "Roman", 700, true},
    {"sl", "Roman Slanted", 400, true},
    {"bl", "Roman Slanted", 700, true},
    {"cc", "Roman Caps", 400, false},
    {"ui", "Roman Unslanted", 400, false},
    {"ss", "Sans", 400, false},
    {"sx", "Sans", 700, false},
    {"si", "Sans", 400, true},
    {"sz", "Sans", 700, true},
    {"tt", "Mono", 400, false},
    {"st", "Mono Slanted", 400, true},
    {"it", "Mono", 400, true},
    {"tc", "Mono Caps", 400, false},
};

bool AddTexRenames(const std::string& normalized, FamilyRequest& request) {
  std::string_view name = normalized;
  // Example: "CMBX12" normalizes to "cmbx12", loses "cm", and splits into code "bx" and size 12.
  // That gives the candidates "LM Roman 12" and "Latin Modern Roman", at weight 700.
  bool european = StartsWith(name, "sf") || StartsWith(name, "ec") || StartsWith(name, "tc");
  if (!european && !StartsWith(name, "cm")) return false;
  name.remove_prefix(2);
  size_t digits = name.size();
  while (digits > 0 && ascii::IsDigit(name[digits - 1])) --digits;
  std::string_view code = name.substr(0, digits);
  std::string_view sizeText = name.substr(digits);
  // A name without a trailing size, or with more than four digits, is not taken as a TeX font;
  // with four digits at most, the size fits easily in an int.
  if (sizeText.empty() || sizeText.size() > 4) return false;
  int size = 0;
  for (char c : sizeText) size = size * 10 + (c - '0');
  // EC and cm-super sizes are in hundredths of a point, rounded to the nearest point: "sfrm1095"
  // gives 11.
  if (european) size = (size + 50) / 100;  // "1000" is 10 points

  std::span<const TexCode> codes = european ? std::span<const TexCode>(kEuropeanModern)
                                            : std::span<const TexCode>(kComputerModern);
  const TexCode* found = nullptr;
  for (const TexCode& tex : codes) {
    if (tex.code == code) found = &tex;
  }
  if (!found) return false;
  std::string design(found->design);
  AddCandidate(request.candidates, "LM " + design + " " + std::to_string(size));
  std::string general = design.substr(0, design.find(' '));  // Roman, Sans or Mono
  AddCandidate(request.candidates, "Latin Modern " + general);
  request.weight = std::max(request.weight, found->weight);
  if (found->italic) request.style |= kStyleItalic;
  // A Mono design sets fixed pitch and sans; any other design is serif only when it is Roman.
  if (general == "Mono") {
    request.fixedPitch = true;
    request.serif = 0;
  } else {
    request.serif = general == "Roman" ? 1 : 0;
  }
  return true;
}

// Linux Libertine and Biolinum name their faces by letters after the family and an "O"
// (OpenType) or "T" (TeX Type 1): LinLibertineOB is bold, LinBiolinumTI italic, Z semibold.
bool AddLibertineRenames(const std::string& normalized, FamilyRequest& request) {
  std::string_view name = normalized;
  std::string family;
  if (StartsWith(name, "linlibertine")) {
    family = "Linux Libertine";
    name.remove_prefix(12);
    request.serif = 1;
  } else if (StartsWith(name, "linbiolinum")) {
    family = "Linux Biolinum";
    name.remove_prefix(11);
    request.serif = 0;
  } else {
    return false;
  }
  if (StartsWith(name, "display")) {
    AddCandidate(request.candidates, family + " Display O");
  } else if (name == "mo" || name == "mt") {
    AddCandidate(request.candidates, family + " Mono O");
    request.fixedPitch = true;
  } else if (StartsWith(name, "ok") || StartsWith(name, "tk")) {
    AddCandidate(request.candidates, family + " Keyboard O");
  } else if (!name.empty() && (name[0] == 'o' || name[0] == 't')) {
    // Example: "LinLibertineOB" leaves "ob". Each letter after the leading "o" is read: "b" gives
    // 700, "z" gives 600, and "i" or "o" gives italic.
    for (char c : name.substr(1)) {
      if (c == 'b') request.weight = std::max(request.weight, 700);
      if (c == 'z') request.weight = std::max(request.weight, 600);
      if (c == 'i' || c == 'o') request.style |= kStyleItalic;
    }
  }
  // The "O" family comes after any more specific face added above, and before the plain family
  // name.
  AddCandidate(request.candidates, family + " O");
  AddCandidate(request.candidates, family);
  return true;
}

// "LMRoman10", "LMSans12", "LMMono10": Latin Modern under its PostScript names.
bool AddLatinModernRenames(const std::string& normalized, FamilyRequest& request) {
  // The first prefix that matches ends the search, so longer prefixes must come before shorter
  // ones that share their start. "lmromanslant10" must meet "lmromanslant" before "lmroman", whose
  // leftover "slant10" would fail the digit test and return false.
  static constexpr std::pair<std::string_view, std::string_view> kDesigns[] = {
      {"lmromanslant", "Roman Slanted"},
      {"lmromancaps", "Roman Caps"},
      {"lmromandemi", "Roman Demi"},
      {"lmromanunsl", "Roman Unslanted"},
      {"lmromandunh", "Roman Dunhill"},
      {"lmroman", "Roman"},
      {"lmsansdemicond", "Sans Demi Cond"},
      {"lmsans", "Sans"},
      {"lmmonoslant", "Mono Slanted"},
      {"lmmonocaps", "Mono Caps"},
      {"lmmonoprop", "Mono Prop"},
      {"lmmonolt", "Mono Light"},
      {"lmmono", "Mono"}};
  for (const auto& [prefix, design] : kDesigns) {
    if (!StartsWith(normalized, prefix)) continue;
    std::string_view size = std::string_view(normalized).substr(prefix.size());
    if (size.empty() || !std::all_of(size.begin(), size.end(), ascii::IsDigit)) return false;
    std::string designName(design);
    AddCandidate(request.candidates, "LM " + designName + " " + std::string(size));
    std::string general = designName.substr(0, designName.find(' '));
    AddCandidate(request.candidates, "Latin Modern " + general);
    // Only Slanted designs set italic. No weight is taken from the design, so "Roman Demi" keeps
    // whatever weight the style words gave.
    if (Contains(designName, "Slanted")) request.style |= kStyleItalic;
    request.fixedPitch = request.fixedPitch || general == "Mono";
    request.serif = general == "Roman" ? 1 : 0;
    return true;
  }
  return false;
}

void AddInstalledRenames(std::string_view family, FamilyRequest& request) {
  // Stops at the first table that recognizes the name, so renames from at most one table are
  // added.
  std::string normalized = NormalizeFamily(family);
  if (AddUrwRenames(normalized, request)) return;
  if (AddTexRenames(normalized, request)) return;
  if (AddLibertineRenames(normalized, request)) return;
  AddLatinModernRenames(normalized, request);
}

// ---- kind of face ----

void ReadKindFromWords(std::string_view name, FamilyRequest& request) {
  std::string lower = ascii::Lower(name);
  // The foundry Monotype ("MonotypeCorsiva") says nothing of the spacing.
  std::string spacing = lower;
  // Every "monotype" is erased before the spacing words are tested, so "MonotypeCorsiva" is not
  // marked fixed pitch through its "mono".
  for (size_t at; (at = spacing.find("monotype")) != std::string::npos;) spacing.erase(at, 8);
  for (std::string_view word :
       {"courier", "mono", "consolas", "typewriter", "fixed", "inconsolata", "menlo"}) {
    if (Contains(spacing, word)) request.fixedPitch = true;
  }
  // A serif value set by a rename wins over the word lists below; fixed pitch above is read either
  // way.
  if (request.serif >= 0) return;
  for (std::string_view word :
       {"times",   "roman",   "serif",       "georgia", "garamond", "palatino",   "cambria",
        "minion",  "century", "baskerville", "bookman", "caslon",   "didot",      "bodoni",
        "caladea", "antiqua", "libertine",   "charter", "utopia",   "schoolbook", "termes",
        "pagella", "bonum",   "schola",      "p052",    "c059"}) {
    if (Contains(lower, word)) request.serif = 1;
  }
  // The sans list runs after the serif list, so a name holding words of both ends as sans:
  // "Century Gothic" matches "century", then "gothic", and gets 0.
  for (std::string_view word :
       {"sans", "arial", "helvetica", "verdana", "calibri", "gothic", "roboto", "lato", "tahoma",
        "segoe", "frutiger", "futura", "biolinum", "heros", "adventor", "carlito", "grotesk"}) {
    if (Contains(lower, word)) request.serif = 0;
  }
}

// Families that stand in for each other with the same metrics, as fontconfig's metric
// aliases pair them. Normalized spelling.
const std::vector<std::vector<std::string_view>>& MetricAliasGroups() {
  // Names are in NormalizeFamily spelling. Two names are aliases only when both are in the same
  // group, so "arial" and "arialnarrow" are not aliases.
  static const std::vector<std::vector<std::string_view>> kGroups = {
      {"arial", "helvetica", "arimo", "liberationsans", "nimbussans", "albany", "helveticaneue",
       "texgyreheros"},
      {"timesnewroman", "times", "timesroman", "tinos", "liberationserif", "nimbusroman",
       "thorndale", "texgyretermes"},
      {"couriernew", "courier", "cousine", "liberationmono", "nimbusmonops", "cumberland",
       "texgyrecursor"},
      {"calibri", "carlito"},
      {"cambria", "caladea"},
      {"arialnarrow", "helveticanarrow", "liberationsansnarrow", "nimbussansnarrow"},
      {"palatino", "palatinolinotype", "bookantiqua", "p052", "texgyrepagella"},
      {"bookman", "itcbookman", "bookmanoldstyle", "urwbookman", "texgyrebonum"},
      {"avantgarde", "itcavantgardegothic", "centurygothic", "urwgothic", "texgyreadventor"},
      {"newcenturyschoolbook", "centuryschoolbook", "c059", "texgyreschola"},
      {"zapfchancery", "itczapfchancery", "z003", "texgyrechorus"},
      {"symbol", "standardsymbolsps"},
      {"zapfdingbats", "itczapfdingbats", "d050000l", "dingbats"},
  };
  return kGroups;
}

}  // namespace

std::string NormalizeFamily(std::string_view family) {
  std::string out;
  out.reserve(family.size());
  for (char c : family) {
    // Example: "Times New Roman" and "times-new_roman" both become "timesnewroman".
    if (c == ' ' || c == '-' || c == '_') continue;
    out += ascii::ToLower(c);
  }
  return out;
}

bool IsSameOrMetricAlias(std::string_view requested, std::string_view matched) {
  std::string want = NormalizeFamily(requested);
  std::string got = NormalizeFamily(matched);
  // An empty name matches nothing, not even another empty name.
  if (want.empty() || got.empty()) return false;
  if (want == got) return true;
  for (const auto& group : MetricAliasGroups()) {
    bool hasWant = std::find(group.begin(), group.end(), want) != group.end();
    bool hasGot = std::find(group.begin(), group.end(), got) != group.end();
    if (hasWant && hasGot) return true;
  }
  return false;
}

FamilyRequest ParseFamilyName(std::string_view name, int32_t style) {
  FamilyRequest request;
  // Only the bold and italic bits of the given style are kept.
  request.style = style & (kStyleBold | kStyleItalic);
  // An empty, overlong or NUL-holding name gives a request holding only that style, with nothing
  // read from the name.
  if (name.empty() || name.size() > kMaxFontNameLength) return request;
  if (name.find('\0') != std::string_view::npos) return request;

  std::string_view family = ascii::Trim(WithoutSubsetPrefix(name));
  size_t comma = family.find(',');
  if (comma != std::string_view::npos) {
    // Example: "ABCDEF+Arial,BoldItalic" loses its tag, applies bold and italic from after the
    // comma, and goes on with the family "Arial".
    ApplyStyleText(family.substr(comma + 1), request);
    family = ascii::Trim(family.substr(0, comma));
  }
  // Only a name without blanks is recorded as postScriptName.
  if (family.find(' ') == std::string_view::npos) request.postScriptName = std::string(family);

  // "Times-Roman", "Arial-BoldMT": a family and its style; a hyphen followed by anything else
  // may be part of the family's own name, which is then tried first.
  std::string_view base = family;
  size_t hyphen = family.find('-');
  bool styleSuffix = false;
  if (hyphen != std::string_view::npos && hyphen > 0) {
    // Example: "Arial-BoldMT" reads "BoldMT" as pure style, so base becomes "Arial" and
    // styleSuffix is set; "Times-Roman" likewise gives base "Times".
    styleSuffix = ApplyStyleText(family.substr(hyphen + 1), request);
    base = family.substr(0, hyphen);
  }
  // "DejaVu-Serif-Bold" (WeasyPrint): hyphens inside the family as well, the style after the last.
  const size_t lastHyphen = family.rfind('-');
  // Example: "DejaVu-Serif-Bold" fails at the first hyphen, since "Serif" is no style word, though
  // its "Bold" is applied there. The last hyphen leaves "Bold" alone, so base becomes
  // "DejaVu-Serif", and "DejaVu Serif" becomes the first candidate.
  if (!styleSuffix && lastHyphen != hyphen && lastHyphen + 1 < family.size() &&
      ApplyStyleText(family.substr(lastHyphen + 1), request)) {
    styleSuffix = true;
    base = family.substr(0, lastHyphen);
    std::string spaced(base);
    std::replace(spaced.begin(), spaced.end(), '-', ' ');
    AddCandidate(request.candidates, spaced);
  }
  // With no style suffix found, the whole hyphenated name is tried before the part before its
  // first hyphen.
  if (!styleSuffix) AddCandidate(request.candidates, family);
  AddCandidate(request.candidates, base);
  AddCandidate(request.candidates, family);
  base = WithoutTrailingStyleWords(base, request);
  AddCandidate(request.candidates, base);
  std::string_view untailed = WithoutPostScriptTail(base);
  AddCandidate(request.candidates, untailed);
  // "TimesNewRomanPSMT" ends with the candidates "TimesNewRomanPSMT", "TimesNewRoman" and "Times
  // New Roman". For "Arial-BoldMT" every later spelling repeats, leaving "Arial" and
  // "Arial-BoldMT".
  AddCandidate(request.candidates, SplitCamelCase(untailed));
  // Renames read the name without its style words and PostScript tail, while ReadKindFromWords
  // reads the whole family.
  AddInstalledRenames(untailed, request);
  ReadKindFromWords(family, request);

  // A weight of 600 or more, from any style word, also sets the bold bit.
  if (request.weight >= 600) request.style |= kStyleBold;
  return request;
}

FontLook LookOfFont(const FontInfo& info, const FontStyleFacts& facts) {
  FontLook look;
  std::string_view name = info.name;
  // The name is cut to the maximum length, so ParseFamilyName, which rejects longer names, still
  // reads their start.
  if (name.size() > kMaxFontNameLength) name = name.substr(0, kMaxFontNameLength);
  FamilyRequest fromName = ParseFamilyName(name, 0);

  // The weight comes from the name first, then from the facts, then defaults to regular.
  look.weight = fromName.weight != 0 ? fromName.weight
                : facts.weight != 0  ? facts.weight
                                     : kWeightRegular;
  bool saysBold = (info.flags & kForceBoldFlag) != 0 || facts.bold;
  // A bold flag or fact raises the weight to kWeightBold only when the name gave no weight and
  // Bold() is still false.
  if (saysBold && fromName.weight == 0 && !look.Bold()) look.weight = kWeightBold;

  // Italic holds if any source says so: the flag, a nonzero italic angle, the facts or the name.
  look.italic = (info.flags & kItalicFlag) != 0 || info.italicAngle != 0 || facts.italic ||
                (fromName.style & kStyleItalic) != 0;
  look.widthClass = fromName.widthClass != 0 ? fromName.widthClass
                    : facts.widthClass != 0  ? facts.widthClass
                                             : kWidthNormal;
  look.fixedPitch = (info.flags & kFixedPitchFlag) != 0 || facts.monospaced || fromName.fixedPitch;
  constexpr int32_t kSerifFlag = 0x2;
  // Serif comes from the name first, then from the facts, then from the descriptor's serif flag
  // bit.
  look.serif = fromName.serif >= 0 ? fromName.serif == 1
               : facts.serif >= 0  ? facts.serif == 1
                                   : (info.flags & kSerifFlag) != 0;
  // A fixed-pitch font counts as sans unless the name itself settled serif.
  if (look.fixedPitch && fromName.serif < 0) look.serif = false;
  return look;
}

FontLook LookOfRequest(const FamilyRequest& request) {
  FontLook look;
  look.weight = request.weight != 0 ? request.weight : kWeightRegular;
  // The bold bit lifts a lighter weight to kWeightBold; a heavier weight stays as it is.
  if ((request.style & kStyleBold) && !look.Bold()) look.weight = kWeightBold;
  look.italic = (request.style & kStyleItalic) != 0;
  look.widthClass = request.widthClass != 0 ? request.widthClass : kWidthNormal;
  look.fixedPitch = request.fixedPitch;
  look.serif = request.serif == 1;
  return look;
}

std::vector<std::string> LookAlikeFamilies(const FontLook& look) {
  // Fixed pitch decides before serif, and serif decides before width.
  if (look.fixedPitch) {
    return {"Liberation Mono", "Nimbus Mono PS", "DejaVu Sans Mono", "Noto Sans Mono"};
  }
  if (look.serif) return {"Liberation Serif", "Nimbus Roman", "Noto Serif", "DejaVu Serif"};
  std::vector<std::string> sans;
  // Narrow sans families go first for width classes below kWidthNormal, followed by the regular
  // sans families.
  if (look.widthClass < kWidthNormal) sans = {"Liberation Sans Narrow", "Nimbus Sans Narrow"};
  for (const char* family : {"Liberation Sans", "Nimbus Sans", "Noto Sans", "DejaVu Sans"}) {
    sans.emplace_back(family);
  }
  return sans;
}

}  // namespace pdfcore
