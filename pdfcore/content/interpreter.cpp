/*
 * Runs a content stream token by token to find its text shows, keeping the graphics state, the
 * text and line matrices and a stack of saved states. Feed takes each lexer token: operands pile
 * up in operands_, with the strings and numbers of a top-level array kept as items. Each operator
 * goes through the Operators table to Execute, and the operands are cleared after it. NextText is
 * called again and again and returns at each show that decodes at least one glyph, filling a
 * TextShow with pieces, widths, byte offsets and state; RunToEnd executes the rest without
 * decoding text. Fixed limits bound operands, array items, save depth and inline image
 * dictionaries.
 */
#include "content/interpreter.h"

#include <cmath>
#include <limits>
#include <unordered_map>

#include "base/text_state.h"
#include "fonts/pdf_font.h"

namespace pdfcore::content {

namespace {

// Operands before one operator; past this count the rest are dropped and the operator is skipped.
constexpr size_t kMaxOperands = 1024;
// 262144 items in one top-level array; further items set the overflow flag.
constexpr size_t kMaxArrayItems = size_t{1} << 18;
// Saved states; each q beyond this is counted in overflowSaves_ instead of being pushed.
constexpr size_t kMaxSaveDepth = 4096;
// Tokens read of an inline image's dictionary before the image is given up on.
constexpr size_t kMaxInlineImageTokens = 4096;

// What Execute does for an operator; sc and scn share one entry, as do SC and SCN.
enum class Op {
  kSave,
  kRestore,
  kConcat,
  kBeginText,
  kEndText,
  kCharSpacing,
  kWordSpacing,
  kHorizontalScale,
  kLeading,
  kFont,
  kRenderMode,
  kRise,
  kMove,
  kMoveSetLeading,
  kSetTextMatrix,
  kNextLine,
  kShow,
  kShowArray,
  kNextLineShow,
  kSpacingNextLineShow,
  kFillGray,
  kStrokeGray,
  kFillRgb,
  kStrokeRgb,
  kFillCmyk,
  kStrokeCmyk,
  kFillSpace,
  kStrokeSpace,
  kFillColor,
  kStrokeColor,
  kDrawXObject,
  kBeginInlineImage,
  kKnown,  // any other operator of PDF: nothing the text cares about
};

// Built once, on first call. The string_view keys view string literals, which live for the whole
// program. An operator missing from the table is reported as unknown, so kKnown entries only
// silence that report.
const std::unordered_map<std::string_view, Op>& Operators() {
  static const std::unordered_map<std::string_view, Op> table = {
      {"q", Op::kSave},
      {"Q", Op::kRestore},
      {"cm", Op::kConcat},
      {"BT", Op::kBeginText},
      {"ET", Op::kEndText},
      {"Tc", Op::kCharSpacing},
      {"Tw", Op::kWordSpacing},
      {"Tz", Op::kHorizontalScale},
      {"TL", Op::kLeading},
      {"Tf", Op::kFont},
      {"Tr", Op::kRenderMode},
      {"Ts", Op::kRise},
      {"Td", Op::kMove},
      {"TD", Op::kMoveSetLeading},
      {"Tm", Op::kSetTextMatrix},
      {"T*", Op::kNextLine},
      {"Tj", Op::kShow},
      {"TJ", Op::kShowArray},
      {"'", Op::kNextLineShow},
      {"\"", Op::kSpacingNextLineShow},
      {"g", Op::kFillGray},
      {"G", Op::kStrokeGray},
      {"rg", Op::kFillRgb},
      {"RG", Op::kStrokeRgb},
      {"k", Op::kFillCmyk},
      {"K", Op::kStrokeCmyk},
      {"cs", Op::kFillSpace},
      {"CS", Op::kStrokeSpace},
      {"sc", Op::kFillColor},
      {"scn", Op::kFillColor},
      {"SC", Op::kStrokeColor},
      {"SCN", Op::kStrokeColor},
      {"Do", Op::kDrawXObject},
      {"BI", Op::kBeginInlineImage},
      // Path construction and painting, clipping, general graphics state, shading, marked
      // content, Type3 glyph metrics, compatibility sections, and a stray EI or ID.
      {"m", Op::kKnown},
      {"l", Op::kKnown},
      {"c", Op::kKnown},
      {"v", Op::kKnown},
      {"y", Op::kKnown},
      {"h", Op::kKnown},
      {"re", Op::kKnown},
      {"S", Op::kKnown},
      {"s", Op::kKnown},
      {"f", Op::kKnown},
      {"F", Op::kKnown},
      {"f*", Op::kKnown},
      {"B", Op::kKnown},
      {"B*", Op::kKnown},
      {"b", Op::kKnown},
      {"b*", Op::kKnown},
      {"n", Op::kKnown},
      {"W", Op::kKnown},
      {"W*", Op::kKnown},
      {"w", Op::kKnown},
      {"J", Op::kKnown},
      {"j", Op::kKnown},
      {"M", Op::kKnown},
      {"d", Op::kKnown},
      {"ri", Op::kKnown},
      {"i", Op::kKnown},
      {"gs", Op::kKnown},
      {"sh", Op::kKnown},
      {"BMC", Op::kKnown},
      {"BDC", Op::kKnown},
      {"EMC", Op::kKnown},
      {"MP", Op::kKnown},
      {"DP", Op::kKnown},
      {"d0", Op::kKnown},
      {"d1", Op::kKnown},
      {"BX", Op::kKnown},
      {"EX", Op::kKnown},
      {"ID", Op::kKnown},
      {"EI", Op::kKnown},
  };
  return table;
}

// The data size of an unfiltered inline image, when its dictionary tells it.
class InlineImageSize {
 public:
  // Both the abbreviated keys of inline images and the full ones are accepted; a value of the
  // wrong type leaves the default in place.
  void Entry(const std::string& key, const Token& value) {
    if (key == "W" || key == "Width") Number(value, width_);
    if (key == "H" || key == "Height") Number(value, height_);
    if (key == "BPC" || key == "BitsPerComponent") Number(value, bits_);
    // ImageMask counts only as the boolean true; any other value clears it.
    if (key == "IM" || key == "ImageMask") mask_ = value.type == TokenType::kBool && value.boolean;
    // With any filter the encoded size can't be told from the dictionary.
    if (key == "F" || key == "Filter") filtered_ = true;
    if (key == "CS" || key == "ColorSpace") {
      // A colour space given as anything but a name becomes "?", which Length treats as unknown.
      space_ = value.type == TokenType::kName ? value.text : std::string("?");
    }
  }
  size_t Length() const {
    // npos means the size is unknown and is passed on to SkipInlineImageData as such.
    if (filtered_) return std::string_view::npos;
    double components = 1;
    double bits = bits_;
    // A mask has one component of one bit, whatever BPC says.
    if (mask_) {
      bits = 1;
    } else if (space_ == "RGB" || space_ == "DeviceRGB") {
      components = 3;
    } else if (space_ == "CMYK" || space_ == "DeviceCMYK") {
      components = 4;
    } else if (!(space_ == "G" || space_ == "DeviceGray" || space_ == "I" || space_ == "Indexed")) {
      return std::string_view::npos;  // a named space: its component count is elsewhere
    }
    // Width and height must be positive and at most a million; BPC defaults to 8 when absent.
    if (width_ <= 0 || height_ <= 0 || bits <= 0 || width_ > 1e6 || height_ > 1e6 || bits > 16) {
      return std::string_view::npos;
    }
    // Rows are padded to whole bytes. Width 10 in RGB at 8 bits gives 30 bytes a row, and width 5
    // at 1 bit gives ceil(5/8) = 1 byte.
    double rowBytes = std::ceil(width_ * components * bits / 8);
    return static_cast<size_t>(rowBytes * height_);
  }

 private:
  static void Number(const Token& value, double& out) {
    if (value.type == TokenType::kNumber) out = value.number;
  }
  double width_ = 0, height_ = 0, bits_ = 8;
  bool mask_ = false;
  bool filtered_ = false;
  std::string space_ = "?";
};

}  // namespace

Interpreter::Interpreter(std::string_view data, QPDFObjectHandle resources, FontSource& fonts,
                         ColorResolver& colors, Reporter& reporter, Hooks hooks)
    : lexer_(data),
      resources_(resources),
      fonts_(fonts),
      colors_(colors),
      reporter_(reporter),
      hooks_(std::move(hooks)) {}

void Interpreter::Report(const std::string& key, const std::string& message, int32_t type) {
  reporter_.Once(key, 0, message, type);
}

// Resumable: lexer, operands and state persist between calls, so each call continues after the
// show returned last. Once the end token sets finished_, every later call returns false.
bool Interpreter::NextText(TextShow& show) {
  while (!finished_) {
    Token token = lexer_.Next();
    if (Feed(token, show)) return true;
  }
  return false;
}

// Operators are still executed (state, hooks, inline images); only Show returns before decoding.
void Interpreter::RunToEnd() {
  // Nobody reads the text of this pass: skip decoding it (the bulk of the work).
  textIgnored_ = true;
  TextShow ignored;
  while (!finished_) {
    Token token = lexer_.Next();
    Feed(token, ignored);
  }
}

bool Interpreter::Feed(Token& token, TextShow& show) {
  // The end of the data is no token: after an unterminated string it must not count as the end
  // of a complete one, or operators added after the content would be read into that string.
  if (!token.complete) endsIncomplete_ = true;
  // completeEnd_ is the offset just after the last complete token. The end token counts only when
  // nothing before it was left incomplete.
  if (token.complete && !(token.type == TokenType::kEnd && endsIncomplete_)) {
    completeEnd_ = token.end;
  }
  switch (token.type) {
    case TokenType::kEnd:
      // finished_ stops both NextText and RunToEnd; an open container at the end is only reported.
      finished_ = true;
      if (depth_ > 0)
        Report("open-array", "Unterminated array or dictionary in content",
               kReportWarning | kReportSyntax);
      return false;
    case TokenType::kJunk:
      Report("junk", "Junk in content stream skipped", kReportWarning | kReportSyntax);
      return false;
    case TokenType::kArrayOpen:
    case TokenType::kDictOpen:
      OpenContainer(token);
      return false;
    case TokenType::kArrayClose:
    case TokenType::kDictClose:
      CloseContainer(token);
      return false;
    case TokenType::kOperator: {
      // pop_back removes the unclosed container's operand, which sits last because nothing is
      // pushed at top level while depth_ is above zero.
      if (depth_ > 0) {
        // Operators never stand inside arrays or dictionaries: the container was never closed.
        // Dropping it keeps the rest of the content readable.
        Report("open-array", "Unterminated array or dictionary in content",
               kReportWarning | kReportSyntax);
        depth_ = 0;
        collectingArray_ = false;
        if (!operands_.empty()) operands_.pop_back();
      }
      bool shown = Execute(token, show);
      // Operands are cleared whether the operator ran, was unknown or was skipped, so no operand
      // carries over to the next operator.
      operands_.clear();
      operandsOverflowed_ = false;
      arrayItems_ = 0;
      return shown;
    }
    default:
      PushOperand(token);
      return false;
  }
}

// Inside containers only direct items of a top-level array are kept. Contents of dictionaries and
// of nested containers are dropped. Items keep only the text of strings, and their number.
void Interpreter::PushOperand(Token& token) {
  if (depth_ > 0) {
    if (depth_ == 1 && collectingArray_ && !operands_.empty()) {
      if (arrayItems_ >= kMaxArrayItems) {
        operandsOverflowed_ = true;
        return;
      }
      ++arrayItems_;
      Item item;
      item.type = token.type;
      item.number = token.number;
      if (token.type == TokenType::kString) item.text = std::move(token.text);
      item.begin = token.begin;
      item.end = token.end;
      operands_.back().items.push_back(std::move(item));
    }
    return;
  }
  // Dropping the operand and flagging the overflow makes Execute skip the operator instead of
  // reading a truncated operand list.
  if (operands_.size() >= kMaxOperands) {
    operandsOverflowed_ = true;
    return;
  }
  Operand operand;
  operand.type = token.type;
  operand.number = token.number;
  operand.boolean = token.boolean;
  operand.text = std::move(token.text);
  operand.begin = token.begin;
  operand.end = token.end;
  operands_.push_back(std::move(operand));
}

// At top level a container becomes one operand whose begin..end span will cover it. Arrays also
// collect their items.
void Interpreter::OpenContainer(Token& token) {
  if (depth_ == 0) {
    if (operands_.size() >= kMaxOperands) {
      operandsOverflowed_ = true;
      // Still count the nesting so the closing bracket is matched.
      depth_ = 1;
      collectingArray_ = false;
      operands_.emplace_back();  // popped if the container is abandoned
      operands_.back().type = TokenType::kDictOpen;
      return;
    }
    Operand operand;
    operand.type = token.type;
    operand.begin = token.begin;
    operand.end = token.end;
    operands_.push_back(std::move(operand));
    collectingArray_ = token.type == TokenType::kArrayOpen;
    depth_ = 1;
    return;
  }
  // A nested container inside a collected array still takes one item slot as a placeholder, so
  // item counts stay in step with the array.
  if (depth_ == 1 && collectingArray_ && arrayItems_ < kMaxArrayItems) {
    ++arrayItems_;
    Item placeholder;  // a nested container: an element of no use for text
    placeholder.begin = token.begin;
    placeholder.end = token.end;
    operands_.back().items.push_back(std::move(placeholder));
  }
  // Saturates instead of wrapping to zero on absurd nesting.
  if (depth_ < std::numeric_limits<size_t>::max()) ++depth_;
}

void Interpreter::CloseContainer(Token& token) {
  // A closing bracket with nothing open is treated like junk and otherwise ignored.
  if (depth_ == 0) {
    Report("junk", "Junk in content stream skipped", kReportWarning | kReportSyntax);
    return;
  }
  --depth_;
  // The operand's end moves to just after the closing bracket, so begin..end spans the whole
  // array; Show finds ']' from it.
  if (depth_ == 0 && !operands_.empty()) {
    operands_.back().end = token.end;
    collectingArray_ = false;
  }
}

// Takes the last `count` operands, so extra ones before them are ignored: "1 2 3 Tc" sets 3. Fails
// if any of those is not a number.
bool Interpreter::Numbers(size_t count, double* out) const {
  if (operands_.size() < count) return false;
  size_t first = operands_.size() - count;
  for (size_t i = 0; i < count; ++i) {
    const Operand& operand = operands_[first + i];
    if (operand.type != TokenType::kNumber) return false;
    out[i] = operand.number;
  }
  return true;
}

bool Interpreter::Execute(const Token& op, TextShow& show) {
  const auto& table = Operators();
  auto found = table.find(op.text);
  // Unknown operators are skipped with their operands. Key and message use at most 16 characters
  // of the name, so a long junk operator can't make a long key.
  if (found == table.end()) {
    Report("operator:" + op.text.substr(0, 16),
           "Unknown operator '" + op.text.substr(0, 16) + "' in content stream skipped",
           kReportWarning | kReportSyntax);
    return false;
  }
  if (operandsOverflowed_) {
    Report("operands", "Too many operands in content stream; operator skipped",
           kReportWarning | kReportSyntax);
    return false;
  }
  // Six is the most numbers any operator here reads (cm, Tm).
  double v[6];
  switch (found->second) {
    case Op::kSave:
      Save(op);
      break;
    case Op::kRestore:
      Restore(op);
      break;
    case Op::kConcat:
      if (Numbers(6, v))
        state_.ctm = Concat(Matrix{v[0], v[1], v[2], v[3], v[4], v[5]}, state_.ctm);
      break;
    case Op::kBeginText:
      if (inText_) Report("nested-BT", "BT inside a text object", kReportWarning | kReportSyntax);
      inText_ = true;
      // BT starts both matrices at identity; the graphics state, including the font, carries over.
      textMatrix_ = lineMatrix_ = Matrix{};
      lineOffset_ = 0;
      break;
    case Op::kEndText:
      if (!inText_) Report("stray-ET", "ET without BT", kReportWarning | kReportSyntax);
      inText_ = false;
      break;
    case Op::kCharSpacing:
      if (Numbers(1, v)) state_.charSpacing = v[0];
      break;
    case Op::kWordSpacing:
      if (Numbers(1, v)) state_.wordSpacing = v[0];
      break;
    case Op::kHorizontalScale:
      // Tz is a percentage: 100 gives a factor of 1.
      if (Numbers(1, v)) state_.horizontalScale = v[0] / 100;
      break;
    case Op::kLeading:
      if (Numbers(1, v)) state_.leading = v[0];
      break;
    case Op::kRise:
      if (Numbers(1, v)) state_.rise = v[0];
      break;
    case Op::kRenderMode:
      // Only the render modes 0 to 7 are accepted; any other value leaves the mode as it was.
      if (Numbers(1, v) && v[0] >= 0 && v[0] <= 7) state_.renderMode = static_cast<int32_t>(v[0]);
      break;
    case Op::kFont:
      SetFont();
      break;
    case Op::kMove:
      if (Numbers(2, v)) MoveText(v[0], v[1]);
      break;
    case Op::kMoveSetLeading:
      if (Numbers(2, v)) {
        // TD sets the leading to -ty: "0 -14 TD" leaves leading 14 for later T*.
        state_.leading = -v[1];
        MoveText(v[0], v[1]);
      }
      break;
    case Op::kSetTextMatrix:
      if (Numbers(6, v)) {
        // Tm replaces both matrices outright; it does not combine with them.
        textMatrix_ = lineMatrix_ = Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
        lineOffset_ = 0;
      }
      break;
    case Op::kNextLine:
      NextLine();
      break;
    case Op::kShow:
      return Show(ShowKind::kShow, op, show);
    case Op::kShowArray:
      return Show(ShowKind::kShowArray, op, show);
    case Op::kNextLineShow:
      return Show(ShowKind::kNextLineShow, op, show);
    case Op::kSpacingNextLineShow:
      return Show(ShowKind::kSpacingNextLineShow, op, show);
    case Op::kFillGray:
      SetColor(state_.fill, 1, kDeviceGray);
      break;
    case Op::kStrokeGray:
      SetColor(state_.stroke, 1, kDeviceGray);
      break;
    case Op::kFillRgb:
      SetColor(state_.fill, 3, kDeviceRgb);
      break;
    case Op::kStrokeRgb:
      SetColor(state_.stroke, 3, kDeviceRgb);
      break;
    case Op::kFillCmyk:
      SetColor(state_.fill, 4, kDeviceCmyk);
      break;
    case Op::kStrokeCmyk:
      SetColor(state_.stroke, 4, kDeviceCmyk);
      break;
    case Op::kFillSpace:
      SetColorSpace(state_.fill);
      break;
    case Op::kStrokeSpace:
      SetColorSpace(state_.stroke);
      break;
    case Op::kFillColor:
      SetColorComponents(state_.fill);
      break;
    case Op::kStrokeColor:
      SetColorComponents(state_.stroke);
      break;
    case Op::kDrawXObject:
      DrawXObject();
      break;
    case Op::kBeginInlineImage:
      SkipInlineImage();
      break;
    case Op::kKnown:
      break;
  }
  return false;
}

void Interpreter::Save(const Token&) {
  // The excess q is counted so that its Q is consumed by the counter instead of popping a real
  // saved state.
  if (saved_.size() >= kMaxSaveDepth) {
    Report("q-depth", "Graphics state nesting too deep", kReportWarning | kReportSyntax);
    ++overflowSaves_;
    return;
  }
  saved_.push_back(state_);
}

void Interpreter::Restore(const Token& op) {
  // A Q matching an excess q only lowers the count; the state is not touched.
  if (overflowSaves_ > 0) {
    --overflowSaves_;
    return;
  }
  if (saved_.empty()) {
    Report("stray-Q", "Q without q in content stream", kReportWarning | kReportSyntax);
    // The hook gets the Q's byte range in the data.
    if (hooks_.unmatchedRestore) hooks_.unmatchedRestore(op.begin, op.end);
    return;
  }
  // The whole state comes back, font, colours and spacing included, so settings made inside q…Q
  // end at Q.
  state_ = std::move(saved_.back());
  saved_.pop_back();
}

void Interpreter::SetFont() {
  // Tf takes the last two operands: a name, then a number.
  if (operands_.size() < 2 || operands_[operands_.size() - 2].type != TokenType::kName ||
      operands_.back().type != TokenType::kNumber) {
    Report("Tf-operands", "Tf with wrong operands", kReportWarning | kReportSyntax);
    return;
  }
  const std::string& name = operands_[operands_.size() - 2].text;
  // The size is set before the font lookup, so a cached font still takes the new size.
  state_.fontSize = operands_.back().number;
  // resources_ is fixed for this interpreter's life, so a name keeps meaning the same font and the
  // cache needs no check.
  auto cached = fontsByName_.find(name);
  if (cached != fontsByName_.end()) {
    state_.font = cached->second;
    return;
  }
  QPDFObjectHandle dict;
  if (resources_.isDictionary()) {
    QPDFObjectHandle fonts = resources_.getKey("/Font");
    if (fonts.isDictionary()) dict = fonts.getKey("/" + name);
  }
  PdfFont* font = nullptr;
  if (dict.isInitialized() && dict.isDictionary()) {
    font = fonts_.Font(dict);
  } else {
    Report("font:" + name, "Font /" + name + " not found in resources; a fallback font is used",
           kReportWarning | kReportFont);
    font = fonts_.Fallback();
  }
  // Only names the resources answer for are kept, so the map stays as small as they are.
  if (fontsByName_.size() < 1024) fontsByName_[name] = font;
  state_.font = font;
}

void Interpreter::SetColor(ColorValue& color, size_t components, int32_t space) {
  double v[4];
  // With wrong operands the colour is left as it was.
  if (!Numbers(components, v)) {
    Report("color-operands", "Colour operator with wrong operands", kReportWarning | kReportSyntax);
    return;
  }
  color.space = space;
  color.components.assign(v, v + components);
  color.patternName.clear();
  color.pattern = QPDFObjectHandle();
}

void Interpreter::SetColorSpace(ColorValue& color) {
  if (operands_.empty() || operands_.back().type != TokenType::kName) {
    Report("color-operands", "Colour operator with wrong operands", kReportWarning | kReportSyntax);
    return;
  }
  colors_.SelectSpace(operands_.back().text, resources_, color);
}

// Every numeric operand counts, the first 32 at most. A name counts only as the last operand, and
// other operands are ignored.
void Interpreter::SetColorComponents(ColorValue& color) {
  // sc/scn: the numbers, and for a pattern its name last.
  std::vector<double> components;
  std::string pattern;
  for (size_t i = 0; i < operands_.size(); ++i) {
    const Operand& operand = operands_[i];
    if (operand.type == TokenType::kNumber) {
      if (components.size() < 32) components.push_back(operand.number);
    } else if (operand.type == TokenType::kName && i + 1 == operands_.size()) {
      pattern = operand.text;
    }
  }
  color.components = components;
  color.patternName = pattern;
  color.pattern = QPDFObjectHandle();
  // A missing pattern entry leaves a null handle in color.pattern, with the name still set.
  if (!pattern.empty() && resources_.isDictionary()) {
    QPDFObjectHandle patterns = resources_.getKey("/Pattern");
    if (patterns.isDictionary()) color.pattern = patterns.getKey("/" + pattern);
  }
}

void Interpreter::MoveText(double tx, double ty) {
  // Td moves from the start of the current line (the line matrix), not from where the last text
  // ended.
  lineMatrix_ = Translated(lineMatrix_, tx, ty);
  textMatrix_ = lineMatrix_;
  lineOffset_ = 0;
}

// T* moves down by the leading: leading 14 is Td 0 -14.
void Interpreter::NextLine() { MoveText(0, -state_.leading); }

void Interpreter::DrawXObject() {
  // Only form XObjects reach the hook; images and unknown names are passed over, and without a
  // hook nothing is looked up.
  if (operands_.empty() || operands_.back().type != TokenType::kName) return;
  if (!resources_.isDictionary() || !hooks_.formDrawn) return;
  QPDFObjectHandle xobjects = resources_.getKey("/XObject");
  if (!xobjects.isDictionary()) return;
  QPDFObjectHandle xobject = xobjects.getKey("/" + operands_.back().text);
  if (!xobject.isStream()) return;
  QPDFObjectHandle subtype = xobject.getDict().getKey("/Subtype");
  if (subtype.isName() && subtype.getName() == "/Form") hooks_.formDrawn(xobject);
}

void Interpreter::SkipInlineImage() {
  // BI's own dictionary tokens are read here straight from the lexer and never reach Feed as
  // operands.
  InlineImageSize size;
  std::string key;
  for (size_t n = 0; n < kMaxInlineImageTokens; ++n) {
    Token token = lexer_.Next();
    if (token.type == TokenType::kEnd) {
      Report("inline-image", "Inline image without data", kReportWarning | kReportSyntax);
      finished_ = true;
      return;
    }
    if (token.type == TokenType::kOperator && token.text == "ID") {
      if (lexer_.SkipInlineImageData(size.Length())) {
        // The image data counts as complete, so completeEnd_ moves past it.
        completeEnd_ = lexer_.Position();
      } else {
        Report("inline-image", "Inline image without EI", kReportWarning | kReportSyntax);
      }
      return;
    }
    // Tokens pair up: a name with no key pending becomes the key, and the next token its value.
    // "/CS /RGB" gives key CS with value RGB.
    if (token.type == TokenType::kName && key.empty()) {
      key = token.text;
    } else {
      if (!key.empty()) size.Entry(key, token);
      key.clear();
    }
  }
  // The tokens read stay consumed, and interpretation resumes after them.
  Report("inline-image", "Inline image dictionary too long", kReportWarning | kReportSyntax);
}

PdfFont* Interpreter::CurrentFont() {
  // The fallback is stored in the state, so later shows with this state use it without reporting
  // again.
  if (state_.font == nullptr) {
    Report("no-font", "Text shown without a font; a fallback font is used",
           kReportWarning | kReportFont);
    state_.font = fonts_.Fallback();
  }
  return state_.font;
}

// Returns the summed advance of every glyph by GlyphAdvance. With advance 0.5, size 10, Tc 1, Tw 2
// and Th 1, a glyph is 6 wide and a word space 8. With keepText true the text of all slices is
// appended; otherwise it is cleared before each slice, so only the last slice's text remains.
double Interpreter::DecodeString(std::string_view bytes, PdfFont* font, std::u16string& text,
                                 bool keepText) {
  // A simple font's string is decoded a slice at a time, so a string of millions of glyphs
  // needs no list of their metrics at its size.
  constexpr size_t kSlice = size_t{64} << 10;
  // Multi-byte fonts get the whole string as one slice, since cutting could split a code.
  const size_t slice = font->SingleByteCodes() ? kSlice : bytes.size();
  const GraphicsState& s = state_;
  double width = 0;
  // "from == 0" makes an empty string still go through one DecodeText call.
  for (size_t from = 0; from < bytes.size() || from == 0; from += slice) {
    glyphs_.clear();
    if (!keepText) text.clear();
    font->DecodeText(bytes.substr(from, slice), text, glyphs_);
    for (const GlyphMetrics& glyph : glyphs_) {
      width += GlyphAdvance(glyph.advance, glyph.isWordSpace, s.fontSize, s.charSpacing,
                            s.wordSpacing, s.horizontalScale);
    }
    // piecesGlyphs_ counts glyphs over all pieces of the current show; Show returns whether it is
    // above zero.
    piecesGlyphs_ += glyphs_.size();
    // An empty string in a multi-byte font gives a slice of 0, which would never advance `from`.
    if (slice == 0) break;
  }
  return width;
}

void Interpreter::DecodePiece(const std::string& bytes, PdfFont* font, ShownPiece& piece) {
  piece.width = DecodeString(bytes, font, piece.text, true);
}

bool Interpreter::Show(ShowKind kind, const Token& op, TextShow& show) {
  // Text outside BT/ET is reported but still shown.
  if (!inText_)
    Report("text-outside-BT", "Text shown outside BT/ET", kReportWarning | kReportSyntax);
  const size_t needed = kind == ShowKind::kSpacingNextLineShow ? 3 : 1;
  const TokenType expected =
      kind == ShowKind::kShowArray ? TokenType::kArrayOpen : TokenType::kString;
  // The string or array is the last operand; " also needs its two spacing numbers before it.
  if (operands_.size() < needed || operands_.back().type != expected) {
    Report("show-operands", "Text operator " + op.text + " with wrong operands skipped",
           kReportWarning | kReportSyntax);
    return false;
  }
  double spacing[2];
  if (kind == ShowKind::kSpacingNextLineShow) {
    const Operand& aw = operands_[operands_.size() - 3];
    const Operand& ac = operands_[operands_.size() - 2];
    if (aw.type != TokenType::kNumber || ac.type != TokenType::kNumber) {
      Report("show-operands", "Text operator \" with wrong operands skipped",
             kReportWarning | kReportSyntax);
      return false;
    }
    // " sets Tw and Tc in the state before moving and showing, and they stay set afterwards. Their
    // source text is kept for the caller.
    spacing[0] = aw.number;
    spacing[1] = ac.number;
    std::string_view data = lexer_.Data();
    show.wordSpacingText.assign(data.substr(aw.begin, aw.end - aw.begin));
    show.charSpacingText.assign(data.substr(ac.begin, ac.end - ac.begin));
    state_.wordSpacing = spacing[0];
    state_.charSpacing = spacing[1];
    // For ", the removable operands start at the word spacing number; otherwise at the string or
    // array.
    show.operandsBegin = aw.begin;
  } else {
    show.operandsBegin = operands_.back().begin;
  }
  // ' and " go to the next line before showing, so the show starts on the new line.
  if (kind == ShowKind::kNextLineShow || kind == ShowKind::kSpacingNextLineShow) NextLine();
  // State and line changes are done above, so RunToEnd changes them as NextText does, but the pen
  // is not advanced by the text's width here.
  if (textIgnored_) return false;

  PdfFont* font = CurrentFont();
  const GraphicsState& s = state_;
  // TJ numbers are in thousandths of text space and scale with size and Th. -250 at size 12 and Th
  // 1 gives a pending -3, and width - advance then moves the pen 3 to the right.
  const double numberScale = s.fontSize * s.horizontalScale / 1000;
  show.kind = kind;
  show.pieces.clear();
  show.operatorEnd = op.end;
  show.arrayClose = 0;
  piecesGlyphs_ = 0;

  const Operand& operand = operands_.back();
  // Overlong text is checked before any piece is built, so its decoded text is never stored.
  if (ShownBytes(operand) > kMaxShownBytes) return SkipOverlongText(operand, font);
  if (kind != ShowKind::kShowArray) {
    ShownPiece piece;
    piece.removeFrom = operand.begin;
    DecodePiece(operand.text, font, piece);
    show.pieces.push_back(std::move(piece));
  } else {
    // operand.end is just after ']', so one back is the bracket itself.
    show.arrayClose = operand.end > operand.begin ? operand.end - 1 : operand.end;
    double pending = 0;
    bool havePending = false;
    size_t pendingFrom = 0;
    for (const Item& item : operand.items) {
      if (item.type == TokenType::kNumber) {
        // A run of numbers starts where its first number does, so removing a piece from removeFrom
        // drops the numbers before the string with it.
        if (!havePending) pendingFrom = item.begin;
        havePending = true;
        pending += item.number * numberScale;
      } else if (item.type == TokenType::kString) {
        ShownPiece piece;
        piece.advance = pending;
        piece.removeFrom = havePending ? pendingFrom : item.begin;
        DecodePiece(item.text, font, piece);
        show.pieces.push_back(std::move(piece));
        pending = 0;
        havePending = false;
      }
    }
    if (havePending || show.pieces.empty()) {
      // Numbers after the last string, or an array without strings: an empty piece carries
      // their shift, so a word space written as a trailing TJ number is still seen.
      ShownPiece trailing;
      trailing.advance = pending;
      trailing.removeFrom = havePending ? pendingFrom : show.arrayClose;
      show.pieces.push_back(std::move(trailing));
    }
  }

  double displacement = 0;
  // Each piece moves the pen by its glyphs' width less its number shift.
  for (const ShownPiece& piece : show.pieces) displacement += piece.width - piece.advance;
  show.textWidth = displacement;
  // The space width uses the font's space advance, size and Th, without Tc or Tw.
  show.spaceWidth = font->SpaceAdvance() * s.fontSize * s.horizontalScale;
  show.state = s;
  // Rise shifts only the reported matrix; the pen itself stays on the baseline.
  show.textMatrix = Translated(textMatrix_, 0, s.rise);
  // The pen moves along the text space x axis by the whole show's displacement.
  textMatrix_ = Translated(textMatrix_, displacement, 0);
  lineOffset_ += displacement;
  show.inTextObject = inText_;
  show.lineMatrixAfter = lineMatrix_;
  show.lineOffsetAfter = lineOffset_;
  // Nothing to see or to search: a shift of the pen is not a text record.
  return piecesGlyphs_ > 0;
}

size_t Interpreter::ShownBytes(const Operand& operand) {
  // For an array, only its strings count; numbers and placeholders add nothing.
  if (operand.type == TokenType::kString) return operand.text.size();
  size_t bytes = 0;
  for (const Item& item : operand.items) {
    if (item.type == TokenType::kString) bytes += item.text.size();
  }
  return bytes;
}

bool Interpreter::SkipOverlongText(const Operand& operand, PdfFont* font) {
  // A million characters in one operator is no text of a book; made into a record it would take
  // many times its size, and rewritten many times more. It is no record: its text is neither
  // searched nor moved, and the text after it keeps its place.
  Report("overlong-text",
         "A text operator shows more than " + std::to_string(kMaxShownBytes >> 20) +
             " MB of text; that text is left as it is",
         kReportWarning | kReportValue);
  // The pen still moves by the same formula as Show: strings add their width and numbers subtract
  // their scaled value, so the text after it lands where it would have.
  const GraphicsState& s = state_;
  const double numberScale = s.fontSize * s.horizontalScale / 1000;
  std::u16string scratch;
  double displacement = 0;
  if (operand.type == TokenType::kString) {
    // keepText false clears the scratch text before each slice, so at most one slice's text is
    // held at a time.
    displacement = DecodeString(operand.text, font, scratch, false);
  } else {
    for (const Item& item : operand.items) {
      if (item.type == TokenType::kNumber) displacement -= item.number * numberScale;
      if (item.type == TokenType::kString) {
        displacement += DecodeString(item.text, font, scratch, false);
      }
    }
  }
  textMatrix_ = Translated(textMatrix_, displacement, 0);
  lineOffset_ += displacement;
  return false;
}

}  // namespace pdfcore::content
