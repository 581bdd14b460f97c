# cmake -DINPUT=file -DOUTPUT=file.cpp -DNAMESPACE=ns -DNAME=Function -P EmbedText.cmake
# Writes a source file whose function returns the input's bytes unchanged.
file(READ ${INPUT} _hex HEX)
string(LENGTH "${_hex}" _len)
math(EXPR _bytes "${_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _chars "${_hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){32})" "\\1\n" _chars "${_chars}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n#include <string_view>\n\nnamespace ${NAMESPACE} {\nnamespace {\nconstexpr char kText[] = {\n${_chars}'\\0'};\n}  // namespace\n\nstd::string_view ${NAME}() { return {kText, ${_bytes}}; }\n\n}  // namespace ${NAMESPACE}\n")
