/*
 * Turns filter text into a tree of expression nodes by recursive descent over the lexemes of a
 * TBoolParser. OR binds loosest, then AND, then NOT, parentheses and comparisons. Field names are
 * resolved while parsing through TFieldDescs::FieldByName, so an unknown field throws. Every other
 * syntax problem throws "Illegal filter expression". Nodes come from the TFilterTree, which links
 * them through NextAlloc and deletes them all with itself, so a parse that throws midway frees
 * whatever it had built.
 */
#include "dac/store/record/filter_expression.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "dac/framework/classes/exceptions.h"
#include "dac/framework/values/text_conversions.h"
#include "dac/store/lexer/bool_parser.h"

namespace dac {

void FilterError() { throw Exception("Illegal filter expression"); }

// Frees the list from the newest node back to the oldest.
TFilterTree::~TFilterTree() {
  while (last_alloc_) delete std::exchange(last_alloc_, last_alloc_->NextAlloc);
}

// The new node goes to the head of the list. Nodes are never freed singly, only all together with
// the tree.
TExpressionNode* TFilterTree::AllocNode() {
  auto* node = new TExpressionNode();
  node->NextAlloc = last_alloc_;
  last_alloc_ = node;
  return node;
}

namespace {

// Control characters count as blank too, and an empty text is blank.
bool IsBlankText(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// The text of a string literal: each doubled apostrophe stands for one.
std::string Dequote(const std::string& lexem) {
  // For example, the lexeme it''s gives it's.
  std::string text;
  text.reserve(lexem.size());
  for (size_t i = 0; i < lexem.size(); ++i) {
    text.push_back(lexem[i]);
    if (lexem[i] == '\'' && i + 1 < lexem.size() && lexem[i + 1] == '\'') ++i;
  }
  return text;
}

// A number's value: a double, unless it is an integer the doubles cannot
// hold exactly (from 2^53 on), which keeps every digit so that 64-bit integer
// fields, signed and unsigned, compare with it exactly.
Variant NumberValue(const std::string& sign, const std::string& digits) {
  // For example, "9007199254740993" reads as the double 9007199254740992, which is at least 2^53,
  // so it is kept as the exact int64. "18446744073709551615" overflows int64 and is read as
  // uint64. Anything else, including a NaN, stays a double.
  const double value = StrToFloat(sign + digits);
  if (!(std::fabs(value) >= 0x1p53)) return Variant(value);
  // from_chars rejects a leading plus, so only a minus sign is kept.
  const std::string text = (sign == "-" ? "-" : "") + digits;
  const char* const end = text.data() + text.size();
  int64_t exact = 0;
  if (const auto read = std::from_chars(text.data(), end, exact); read.ec == std::errc() && read.ptr == end)
    return Variant(exact);
  uint64_t unsigned_exact = 0;
  if (const auto read = std::from_chars(text.data(), end, unsigned_exact); read.ec == std::errc() && read.ptr == end)
    return Variant(unsigned_exact);
  return Variant(value);
}

class FilterParser {
 public:
  FilterParser(const std::string& text, const TFieldDescs& fields, TFilterTree& tree)
      : parser_(MakeParser<TBoolParser>(text)), fields_(fields), tree_(tree) {}

  TExpressionNode* Parse() {
    // This reads the first lexeme. Anything left over after the outermost OR is a syntax error.
    Next();
    TExpressionNode* root = OrExpr();
    if (code_ != LexemEnd) FilterError();
    return root;
  }

 private:
  // The lexer's own failures (an unknown character) are syntax errors of the filter.
  void Next() {
    try {
      code_ = parser_->GetNext(lexem_);
    } catch (const Exception&) {
      FilterError();
    }
  }

  TExpressionNode* Node(TExpressionType type) {
    TExpressionNode* node = tree_.AllocNode();
    node->NodeType = type;
    return node;
  }

  // A left-associative run of one operator. Only nesting recurses, so a
  // long run costs no stack.
  TExpressionNode* Chain(int code, TExpressionType type, TExpressionNode* (FilterParser::*operand)()) {
    // For example, "a or b or c" becomes ((a or b) or c).
    TExpressionNode* left = (this->*operand)();
    while (code_ == code) {
      Next();
      TExpressionNode* node = Node(type);
      node->LeftOperand = left;
      node->RightOperand = (this->*operand)();
      left = node;
    }
    return left;
  }

  TExpressionNode* OrExpr() { return Chain(flOr, ntOr, &FilterParser::AndExpr); }
  TExpressionNode* AndExpr() { return Chain(flAnd, ntAnd, &FilterParser::Condition); }

  void Enter() {
    // This limits recursion through NOT and parentheses. Depth is lowered only on success, which
    // is enough because a failure throws.
    if (++depth_ > kMaxFilterNesting) FilterError();
  }

  TExpressionNode* Condition() {
    switch (code_) {
      case LexemIdent:
      case LexemNumber:
      case LexemString:
      case flMinus:
      case flPlus:
      case flLeftBracket:
      case flRightBracket: return Comparison();
      case flNot: {
        Enter();
        Next();
        TExpressionNode* node = Node(ntNot);
        // NOT takes a single condition, so "not a and b" is (not a) and b.
        node->LeftOperand = Condition();
        --depth_;
        return node;
      }
      case flTrue:
      case flFalse: {
        TExpressionNode* node = Node(code_ == flTrue ? ntTrue : ntFalse);
        Next();
        return node;
      }
      case flOpen: {
        Enter();
        Next();
        TExpressionNode* node = OrExpr();
        if (code_ != flClose) FilterError();
        Next();
        --depth_;
        return node;
      }
      default: FilterError();
    }
  }

  TExpressionNode* Comparison() {
    // The node starts as ntEqual and gets its real type once the operator has been read.
    TExpressionNode* node = Node(ntEqual);
    node->LeftOperand = Argument();
    switch (code_) {
      case flEqual:
      case flIs: node->NodeType = ntEqual; break;
      case flMore: node->NodeType = ntMore; break;
      case flLess: node->NodeType = ntLess; break;
      case flMoreEqual: node->NodeType = ntMoreEqual; break;
      case flLessEqual: node->NodeType = ntLessEqual; break;
      case flNoEqual: node->NodeType = ntNoEqual; break;
      case flLike: node->NodeType = ntLike; break;
      default: FilterError();
    }
    // After IS, only NULL is accepted. IS NOT NULL becomes ntNoEqual, and Argument then reads the
    // NULL as the right operand.
    const bool is = code_ == flIs;
    Next();
    if (is) {
      if (code_ == flNot) {
        Next();
        node->NodeType = ntNoEqual;
      }
      if (code_ != flNull) FilterError();
    }
    node->RightOperand = Argument();
    return node;
  }

  // Every branch ends on the lexeme after the argument.
  TExpressionNode* Argument() {
    TExpressionNode* node = Node(ntValue);
    switch (code_) {
      case flLeftBracket: {
        // Blanks belong to a bracketed name.
        parser_->SetOmitBlank(false);
        std::string name;
        // The name joins every lexeme up to the closing bracket. Reaching the end of the text
        // first is an error.
        for (Next(); code_ != flRightBracket && code_ != LexemEnd; Next()) name += lexem_;
        parser_->SetOmitBlank(true);
        if (code_ != flRightBracket) FilterError();
        SetField(node, name);
        Next();
        break;
      }
      case LexemIdent: {
        std::string name = lexem_;
        Next();
        // Dotted identifiers such as a.b form a single name, which FindField then matches against
        // full names.
        while (code_ == LexemSymbol && lexem_ == ".") {
          Next();
          if (code_ != LexemIdent) FilterError();
          name += "." + lexem_;
          Next();
        }
        SetField(node, name);
        break;
      }
      case LexemString:
        // A text that runs to the end unclosed would swallow what follows it.
        if (!parser_->GetQuoteClosed()) FilterError();
        node->Value = Variant(Dequote(lexem_));
        Next();
        break;
      case LexemNumber:
        node->Value = NumberValue("", lexem_);
        Next();
        break;
      case flMinus:
      case flPlus: {
        // A sign must be followed directly by a number, so "-x" is an error.
        const std::string sign = lexem_;
        Next();
        if (code_ != LexemNumber) FilterError();
        node->Value = NumberValue(sign, lexem_);
        Next();
        break;
      }
      case flNull:
        node->Value = Variant::Null();
        Next();
        break;
      case flTrue:
      case flFalse:
        // TRUE or FALSE used as an operand becomes a boolean value, not a constant condition.
        node->Value = Variant(code_ == flTrue);
        Next();
        break;
      default: FilterError();
    }
    return node;
  }

  void SetField(TExpressionNode* node, const std::string& name) {
    node->NodeType = ntField;
    // Every ntField node gets a descriptor, because FieldByName throws on unknown names. The name
    // is also kept as the node's value.
    node->FieldDesc = fields_.FieldByName(name);
    node->Value = Variant(name);
  }

  std::unique_ptr<TBoolParser> parser_;
  const TFieldDescs& fields_;
  TFilterTree& tree_;
  int code_ = LexemEnd;
  std::string lexem_;
  int depth_ = 0;
};

}  // namespace

std::unique_ptr<TFilterTree> ParseFilterExpression(const std::string& text, const TFieldDescs& fields) {
  // A blank filter gives no tree at all rather than an empty one.
  if (IsBlankText(text)) return nullptr;
  auto tree = std::make_unique<TFilterTree>();
  // Passing the tree by reference lets the parser allocate into it, so the tree owns every node
  // even if parsing throws.
  tree->SetRoot(FilterParser(text, fields, *tree).Parse());
  return tree;
}

}  // namespace dac
