# Compile and link flags shared by every target of this project.

# Sanitizers apply to everything built here, so that no uninstrumented code sits between an
# instrumented caller and callee.
if(ORVEL_SANITIZE)
    set(_orvel_sanitize_flags -fsanitize=${ORVEL_SANITIZE} -fno-omit-frame-pointer
        -fno-sanitize-recover=all)
    add_compile_options(${_orvel_sanitize_flags})
    add_link_options(${_orvel_sanitize_flags})
    if(CMAKE_CROSSCOMPILING AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # The cross toolchain's sanitizer runtimes are only found when linked statically.
        if(ORVEL_SANITIZE MATCHES "address")
            add_link_options(-static-libasan)
        endif()
        if(ORVEL_SANITIZE MATCHES "undefined")
            add_link_options(-static-libubsan)
        endif()
    endif()
endif()

find_package(Threads REQUIRED)

# Warnings as errors and one-definition binding for our own targets only.
add_library(orvel_build_flags INTERFACE)
target_compile_options(orvel_build_flags INTERFACE -Wall -Wextra -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC would emit template static members and function-local statics of inline functions as
    # GNU-unique symbols; the library's interface binds them weakly instead.
    target_compile_options(orvel_build_flags INTERFACE -fno-gnu-unique)
    if(ORVEL_SANITIZE)
        # Sanitizer instrumentation makes GCC's maybe-uninitialized analysis report values that
        # are initialised (seen in std::variant copies); the sanitizers check the real thing.
        target_compile_options(orvel_build_flags INTERFACE -Wno-maybe-uninitialized)
    endif()
endif()
