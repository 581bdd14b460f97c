# Writes a C++ source that holds the bytes of INPUT as NAMESPACE::SYMBOL (text::detail by default) (with SYMBOL_size).
# Run as: cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... [-DNAMESPACE=...] -P EmbedFile.cmake
if(NOT NAMESPACE)
  set(NAMESPACE text::detail)
endif()
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _hex_length)
math(EXPR _size "${_hex_length} / 2")
# 64 bytes per line, each byte as a \x escape inside a string literal.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\n" _lines "${_hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" _lines "${_lines}")
string(REGEX REPLACE "([^\n]+)" "    \"\\1\"" _lines "${_lines}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT} at build time.
#include <cstddef>

namespace ${NAMESPACE} {
extern const unsigned char ${SYMBOL}[];
extern const std::size_t ${SYMBOL}_size;
alignas(16) const unsigned char ${SYMBOL}[] =
${_lines};
const std::size_t ${SYMBOL}_size = ${_size};
}  // namespace ${NAMESPACE}
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
