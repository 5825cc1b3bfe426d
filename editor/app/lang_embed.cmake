# Turns the Korean language file into a C++ source that holds its bytes for the editor:
#   cmake -DINPUT=ko.ini -DOUTPUT=editor_builtin_ko.cpp -P lang_embed.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR byteCount "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n"
"#include <string_view>\n"
"#include \"editor/app/editor_lang.h\"\n"
"namespace {\n"
"const unsigned char kBuiltinKorean[${byteCount} + 1] = {\n${bytes}0x00};\n"
"}  // namespace\n"
"std::string_view editorlang::BuiltinKoreanText() {\n"
"  return std::string_view(reinterpret_cast<const char*>(kBuiltinKorean), ${byteCount});\n"
"}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
