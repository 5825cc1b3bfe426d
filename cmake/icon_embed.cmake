# Turns the editor's icon documents into a C++ source that registers them as the program's
# resources: the toolbar icons as data resources 300 + n (n from the two-digit prefix of
# each file name) and the program icon as icon resource 101.
#   cmake -DICON_DIR=resources/icons/editor -DAPP_ICON=resources/icons/pellavo.svg
#         -DOUTPUT=editor_icons.cpp -P icon_embed.cmake
file(GLOB icons "${ICON_DIR}/*.svg")
list(SORT icons)
set(arrays "")
set(calls "")
set(index 0)
foreach(path IN LISTS icons ITEMS "${APP_ICON}")
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR byteCount "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char kIcon${index}[${byteCount} + 1] = {${bytes}0x00};\n")
  get_filename_component(name "${path}" NAME)
  if(path STREQUAL APP_ICON)
    string(APPEND calls "  plat::RegisterIconResource(101, std::string(reinterpret_cast<const char*>(kIcon${index}), ${byteCount}));\n")
  else()
    string(SUBSTRING "${name}" 0 2 number)
    math(EXPR id "300 + ${number}")
    string(APPEND calls "  plat::RegisterDataResource(${id}, std::string(reinterpret_cast<const char*>(kIcon${index}), ${byteCount}));\n")
  endif()
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated from the editor's icon documents; do not edit.\n"
"#include <string>\n"
"#include \"editor/ui/kit/icon_cache.h\"\n"
"#include \"platform/window/resources.h\"\n"
"namespace {\n${arrays}}  // namespace\n"
"void uikit::RegisterIconResources() {\n${calls}}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
