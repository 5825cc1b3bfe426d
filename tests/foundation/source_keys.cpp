/*
 * Finds the string literals in C++ source text and tells which of them are keys of the language
 * table. A small scanner walks the code once, skipping comments, and notes for each literal its
 * text, its line and the name of the call around it. The key tests then judge a literal by that
 * call name and by its shape. It works on characters alone, without preprocessing or parsing.
 */
#include "tests/foundation/source_keys.h"

#include <regex>

namespace sourcekeys {

namespace {

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsStringPrefix(std::string_view ident) {
  return ident == "L" || ident == "u8" || ident == "u" || ident == "U";
}
bool IsRawPrefix(std::string_view ident) {
  return ident == "R" || ident == "LR" || ident == "u8R" || ident == "uR" || ident == "UR";
}

// Reads the source once, keeping the stack of open brackets with the call name of each '('.
class Scanner {
 public:
  explicit Scanner(std::string_view code) : code_(code) {}

  std::vector<Literal> Run() {
    while (pos_ < code_.size()) Step();
    // Moves the results out, so a scanner serves for one run. The loop ends because every path
    // through Step advances by at least one character.
    return std::move(out_);
  }

 private:
  char At(size_t i) const { return i < code_.size() ? code_[i] : '\0'; }

  // The only place that moves the position, so that newlines are counted inside comments and raw
  // strings too.
  void Advance(size_t n) {
    for (size_t k = 0; k < n && pos_ < code_.size(); ++k) {
      if (code_[pos_] == '\n') ++line_;
      ++pos_;
    }
  }

  void Step() {
    const char c = code_[pos_];
    if (c == '/' && At(pos_ + 1) == '/') {
      while (pos_ < code_.size() && code_[pos_] != '\n') Advance(1);
      return;
    }
    if (c == '/' && At(pos_ + 1) == '*') {
      Advance(2);
      while (pos_ < code_.size() && !(code_[pos_] == '*' && At(pos_ + 1) == '/')) Advance(1);
      Advance(2);
      return;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      Advance(1);
      return;
    }
    if (c == '\\' && (At(pos_ + 1) == '\n' || At(pos_ + 1) == '\r')) {  // line continuation
      Advance(2);
      return;
    }
    if (IsIdentStart(c)) {
      size_t end = pos_;
      while (end < code_.size() && IsIdentChar(code_[end])) ++end;
      const std::string_view ident = code_.substr(pos_, end - pos_);
      const char next = At(end);
      if (next == '"' && IsRawPrefix(ident)) {
        Advance(ident.size());
        RawString();
      } else if (next == '"' && IsStringPrefix(ident)) {
        Advance(ident.size());
        QuotedString();
      } else if (next == '\'' && IsStringPrefix(ident)) {
        Advance(ident.size());
        CharLiteral();
      } else {
        Advance(ident.size());
        lastIdent_ = std::string(ident);
        afterLiteral_ = false;
      }
      return;
    }
    if (IsDigit(c) || (c == '.' && IsDigit(At(pos_ + 1)))) {
      Number();
      return;
    }
    if (c == '"') {
      QuotedString();
      return;
    }
    if (c == '\'') {
      CharLiteral();
      return;
    }
    if (c == '(') {
      // In f(g(a), "x") the inner bracket is popped first, so "x" belongs to f. Braces and square
      // brackets push an empty name, which hides the outer call from the literals inside them.
      open_.push_back(lastIdent_);
    } else if (c == '{' || c == '[') {
      open_.push_back(std::string());
    } else if ((c == ')' || c == '}' || c == ']') && !open_.empty()) {
      open_.pop_back();
    }
    lastIdent_.clear();
    afterLiteral_ = false;
    Advance(1);
  }

  void Number() {
    while (pos_ < code_.size()) {
      const char c = code_[pos_];
      const char prev = pos_ > 0 ? code_[pos_ - 1] : '\0';
      // Keeps 1e-5 together as one number. The quote accepted below is the digit separator of
      // 1'000, which must not open a character literal.
      const bool exponentSign = (c == '+' || c == '-') && (prev == 'e' || prev == 'E' || prev == 'p' || prev == 'P');
      if (!IsIdentChar(c) && c != '.' && c != '\'' && !exponentSign) break;
      Advance(1);
    }
    lastIdent_.clear();
    afterLiteral_ = false;
  }

  void CharLiteral() {
    Advance(1);
    while (pos_ < code_.size() && code_[pos_] != '\'' && code_[pos_] != '\n') Advance(code_[pos_] == '\\' ? 2 : 1);
    Advance(1);
    lastIdent_.clear();
    afterLiteral_ = false;
  }

  void QuotedString() {
    const int line = line_;
    Advance(1);
    const size_t start = pos_;
    while (pos_ < code_.size() && code_[pos_] != '"' && code_[pos_] != '\n') Advance(code_[pos_] == '\\' ? 2 : 1);
    // The text stays as written in the source, with escapes not decoded.
    const std::string text(code_.substr(start, pos_ - start));
    Advance(1);
    Add(text, line);
  }

  void RawString() {
    const int line = line_;
    Advance(1);  // the quote
    const size_t open = code_.find('(', pos_);
    if (open == std::string_view::npos) {
      Advance(code_.size());
      return;
    }
    // The closing mark repeats the delimiter: R"x(a)x" ends at )x", so a plain quote or bracket
    // inside the text does not end it.
    const std::string close = ")" + std::string(code_.substr(pos_, open - pos_)) + "\"";
    Advance(open + 1 - pos_);
    const size_t end = code_.find(close, pos_);
    const size_t stop = end == std::string_view::npos ? code_.size() : end;
    const std::string text(code_.substr(pos_, stop - pos_));
    Advance(stop - pos_ + close.size());
    Add(text, line);
  }

  void Add(const std::string& text, int line) {
    if (afterLiteral_ && !out_.empty()) {
      out_.back().text += text;  // "A" "B" is one literal
    } else {
      // Joined parts keep the call name and line of the first one.
      out_.push_back(Literal{text, open_.empty() ? std::string() : open_.back(), line});
    }
    lastIdent_.clear();
    afterLiteral_ = true;
  }

  std::string_view code_;
  size_t pos_ = 0;
  int line_ = 1;
  std::vector<Literal> out_;
  std::vector<std::string> open_;
  std::string lastIdent_;
  bool afterLiteral_ = false;
};

const std::regex& KeyShape() {
  // Every part of a key starts with a capital, so file names such as "Thumbs.db" are no keys.
  static const std::regex shape(R"(^[A-Z][A-Za-z0-9]*(\.[A-Z][A-Za-z0-9_]*)+$)");
  return shape;
}

}  // namespace

std::vector<Literal> StringLiterals(std::string_view code) { return Scanner(code).Run(); }

bool IsKeyLiteral(const Literal& literal) {
  if (literal.call == "Log" || literal.call == "LogV") return false;
  // Window property names are names, not texts.
  if (literal.call == "SetPropW" || literal.call == "GetPropW" || literal.call == "RemovePropW") return false;
  // Any non-empty text passed to Lang counts, even one without the shape of a key, so a mistyped
  // key is not dropped here.
  if (literal.call == "Lang") return !literal.text.empty();
  // Elsewhere the shape decides: Common.Ok passes, while Ok has no dot and fails.
  return std::regex_match(literal.text, KeyShape());
}

bool IsKeyPrefix(const std::string& text, const std::vector<std::string>& sections) {
  if (text.size() < 2 || text.back() != '.') return false;
  const std::string head = text.substr(0, text.size() - 1);
  for (const std::string& section : sections) {
    // The added dot keeps the match to whole parts: with section Options, the text
    // "Options.General." is a prefix, but "OptionsX." is not.
    if (head == section || head.rfind(section + ".", 0) == 0) return true;
  }
  return false;
}

}  // namespace sourcekeys
