# cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -P embed_list.cmake
# Writes startingSourceList() returning INPUT's text as one raw string literal.
file(READ ${INPUT} text)
set(delimiter "veltro_sources")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${INPUT} holds the raw string's closing sequence")
endif()
file(WRITE ${OUTPUT}.tmp
     "// Generated from ${INPUT} at build time; edit that file instead.\n"
     "#include \"catalogue/sources/starting_list.h\"\n\n"
     "namespace veltro::catalogue::sources {\n\n"
     "std::string_view startingSourceList() {\n"
     "    return R\"${delimiter}(${text})${delimiter}\";\n"
     "}\n\n"
     "}  // namespace veltro::catalogue::sources\n")
# Only a changed list touches the output, so an unchanged one rebuilds nothing.
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
