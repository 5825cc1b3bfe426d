# Turns a language file into a C++ source that holds its bytes, returned by FUNCTION, which
# HEADER declares:
#   cmake -DINPUT=ko.ini -DOUTPUT=lang_builtin_ko.cpp -DHEADER=viewer/foundation/lang.h
#         -DFUNCTION=lang::BuiltinKoreanText -P lang_embed.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR byteCount "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n"
"#include <string_view>\n"
"#include \"${HEADER}\"\n"
"namespace {\n"
"const unsigned char kBuiltinKorean[${byteCount} + 1] = {\n${bytes}0x00};\n"
"}  // namespace\n"
"std::string_view ${FUNCTION}() {\n"
"  return std::string_view(reinterpret_cast<const char*>(kBuiltinKorean), ${byteCount});\n"
"}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
