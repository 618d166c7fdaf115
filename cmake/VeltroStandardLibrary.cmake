# VELTRO_LIBCXX builds against LLVM's libc++ (the standard library of clang on macOS) on a
# system whose C++ libraries are built for libstdc++, as Debian's are. Only what can be built
# for libc++ here is built: the core layers, their unit tests and the command-line tools,
# with GoogleTest compiled from source and fmt used header-only. Qt, Google Benchmark and
# cpp-httplib (whose Debian form is a compiled library, not the single header) stay out, so
# the window, the benchmarks, the local catalogue service and the tests that serve HTTP on
# loopback are left out of such a build.
option(VELTRO_LIBCXX "Build the core against libc++ where the system's C++ libraries use libstdc++" OFF)
set(VELTRO_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH
    "GoogleTest sources, built with the project when VELTRO_LIBCXX is on")

if(VELTRO_LIBCXX)
    if(VELTRO_BUILD_GUI OR VELTRO_BUILD_BENCHMARKS)
        message(FATAL_ERROR "VELTRO_LIBCXX builds the core only: "
                            "add -DVELTRO_BUILD_GUI=OFF -DVELTRO_BUILD_BENCHMARKS=OFF")
    endif()
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-stdlib=libc++>)
    add_link_options(-stdlib=libc++)
    set(VELTRO_HAVE_HTTPLIB OFF)
else()
    set(VELTRO_HAVE_HTTPLIB ON)
endif()

# veltro_fmt: fmt as the core links it; the compiled library speaks only libstdc++'s strings.
find_package(fmt REQUIRED)
add_library(veltro_fmt INTERFACE)
if(VELTRO_LIBCXX)
    target_link_libraries(veltro_fmt INTERFACE fmt::fmt-header-only)
else()
    target_link_libraries(veltro_fmt INTERFACE fmt::fmt)
endif()
