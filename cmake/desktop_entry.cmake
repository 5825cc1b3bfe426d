# Writes Pellavo's desktop entry at install time, when the prefix is known.
# In: PELLAVO_DESKTOP_TEMPLATE, PELLAVO_MIME_TYPES_FILE, PELLAVO_PROGRAM (the installed
# program's absolute path, without DESTDIR), PELLAVO_DESKTOP_OUTPUT (the file to write).

# A value of a desktop entry string: backslash and line ends escaped.
function(desktop_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

file(READ "${PELLAVO_MIME_TYPES_FILE}" PELLAVO_MIME_TYPES)
string(STRIP "${PELLAVO_MIME_TYPES}" PELLAVO_MIME_TYPES)
if(PELLAVO_MIME_TYPES STREQUAL "")
  message(FATAL_ERROR "no MIME types in ${PELLAVO_MIME_TYPES_FILE}")
endif()

# The Exec key's program: quoted when it holds anything but plain path characters, with
# '"', '`', '$' and '\' escaped inside the quotes; then escaped as a string value.
set(exec "${PELLAVO_PROGRAM}")
if(NOT exec MATCHES "^[A-Za-z0-9/._+-]+$")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" exec "${exec}")
desktop_string(PELLAVO_DESKTOP_EXEC "${exec}")
desktop_string(PELLAVO_DESKTOP_TRYEXEC "${PELLAVO_PROGRAM}")

configure_file("${PELLAVO_DESKTOP_TEMPLATE}" "${PELLAVO_DESKTOP_OUTPUT}" @ONLY)
message(STATUS "Installing: ${PELLAVO_DESKTOP_OUTPUT}")
