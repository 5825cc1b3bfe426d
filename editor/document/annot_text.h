#pragma once
// Text of annotations.
#include <string>

namespace annot {

// CR LF pairs and lone CRs become LF: a text annotation stores its line breaks as LF only.
std::wstring NormalizeNewlines(const std::wstring& text);
// The EDIT control's form: a CR before every LF.
std::wstring ToEditNewlines(const std::wstring& text);

}  // namespace annot
