# VELTRO_SANITIZE: "address,undefined" for the unit tests, "thread" for the concurrency tests.
set(VELTRO_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined | thread)")
if(VELTRO_SANITIZE)
    add_compile_options(-fsanitize=${VELTRO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${VELTRO_SANITIZE})
endif()
