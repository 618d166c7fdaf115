# One INTERFACE target carries the project's warning flags; every target links it.
add_library(veltro_warnings INTERFACE)
target_compile_options(veltro_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
    -Wimplicit-fallthrough)
if(VELTRO_WARNINGS_AS_ERRORS)
    target_compile_options(veltro_warnings INTERFACE -Werror)
endif()
