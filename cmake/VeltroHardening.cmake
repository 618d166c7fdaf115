# VELTRO_HARDENING: the build the Debian package is made from (the plain Linux build with the
# window) takes Debian's hardening flags as dpkg-buildflags gives them with every feature on:
# fortified C library calls, the stack protector, read-only relocations bound at start.
# Only those flags are kept; optimisation and debug information stay the build type's, and
# the sanitizer and fuzzing builds, which instrument on their own, are left alone.
set(veltro_hardening_default OFF)
find_program(VELTRO_DPKG_BUILDFLAGS dpkg-buildflags)
if(VELTRO_BUILD_GUI AND UNIX AND NOT APPLE AND NOT VELTRO_SANITIZE AND NOT VELTRO_LIBFUZZER
   AND VELTRO_DPKG_BUILDFLAGS)
    set(veltro_hardening_default ON)
endif()
option(VELTRO_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)"
       ${veltro_hardening_default})

if(VELTRO_HARDENING)
    if(NOT VELTRO_DPKG_BUILDFLAGS)
        message(FATAL_ERROR "VELTRO_HARDENING needs dpkg-buildflags (package dpkg-dev)")
    endif()
    set(veltro_hardening_flags)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${VELTRO_DPKG_BUILDFLAGS} --get ${kind}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        set(veltro_hardening_${kind})
        foreach(flag IN LISTS flags)
            if(flag MATCHES "^-(D_FORTIFY_SOURCE|fstack-protector|fstack-clash-protection|fcf-protection|Wformat|Werror=format-security|Wl,-z,)")
                list(APPEND veltro_hardening_${kind} ${flag})
            endif()
        endforeach()
    endforeach()
    # Fortified calls need the optimiser; without it glibc only warns, which is an error here.
    foreach(flag IN LISTS veltro_hardening_CPPFLAGS)
        if(flag MATCHES "^-D_FORTIFY_SOURCE")
            add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
        else()
            add_compile_options(${flag})
        endif()
    endforeach()
    add_compile_options(${veltro_hardening_CXXFLAGS})
    add_link_options(${veltro_hardening_LDFLAGS})
    message(STATUS "Hardening: ${veltro_hardening_CPPFLAGS} ${veltro_hardening_CXXFLAGS} "
                   "${veltro_hardening_LDFLAGS}")
endif()
