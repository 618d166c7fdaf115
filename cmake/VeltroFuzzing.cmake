# VELTRO_LIBFUZZER: build the fuzz targets against libFuzzer (clang), with the libraries
# they reach instrumented for coverage. scripts/fuzz.sh sets it.
option(VELTRO_LIBFUZZER "Build the fuzz targets with libFuzzer (clang only)" OFF)
if(VELTRO_LIBFUZZER)
    add_compile_options(-fsanitize=fuzzer-no-link)
    # Clang 16 has what libstdc++ 12's <expected> needs but still announces the older
    # concepts level, which hides std::expected; announce the level it implements.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 17)
        add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>
                            $<$<COMPILE_LANGUAGE:CXX>:-Wno-macro-redefined>)
    endif()
endif()
