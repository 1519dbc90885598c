# cmake -DINPUT=<text file> -DOUTPUT=<.cpp> -DSYMBOL=<name> -P embed_text.cmake
# Writes a C++ source defining `const char caplume::model::<SYMBOL>[]` with
# the whole text file, so data the project keeps as text (one row per line,
# easy to review and to regenerate) is part of the binary.
file(READ "${INPUT}" text)
set(delimiter "caplume_data")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter )${delimiter}\"")
endif()
set(content "// Generated from ${INPUT} by cmake/embed_text.cmake; do not edit.\n")
string(APPEND content "namespace caplume::model {\n")
string(APPEND content "extern const char ${SYMBOL}[];\n")
string(APPEND content "const char ${SYMBOL}[] = R\"${delimiter}(${text})${delimiter}\";\n")
string(APPEND content "}  // namespace caplume::model\n")
file(WRITE "${OUTPUT}.tmp" "${content}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
