#pragma once
// Finds the text keys in C++ source text: every "Section.Key" string literal outside comments,
// wherever it stands (a Lang argument, a table of keys, a helper's argument, a ternary), and
// every literal passed to Lang directly. Log texts are not keys.
#include <string>
#include <string_view>
#include <vector>

namespace sourcekeys {

// One string literal of the source (adjacent literals joined into one, prefixes L, u8, u, U
// and raw strings read as written) with the name of the innermost call whose argument list
// holds it ("" inside braces or brackets, or outside any call) and its line.
struct Literal {
  std::string text;
  std::string call;
  int line = 0;
};

std::vector<Literal> StringLiterals(std::string_view code);

// True for a literal the code can hand to Lang: the shape "Section.Key" (sections may hold
// dots, such as "Options.General.AutoFitWindow"), or any non-empty argument of Lang itself;
// false for the texts of the diagnostic log and for window property names.
bool IsKeyLiteral(const Literal& literal);

// True for a literal that looks like the start of a key built at run time: "Section." or
// "Section.Part." for a section in `sections`.
bool IsKeyPrefix(const std::string& text, const std::vector<std::string>& sections);

}  // namespace sourcekeys
