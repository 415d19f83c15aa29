# Compile and link flags shared by every target of this project.

# Sanitizers apply to everything built here, so that no uninstrumented code sits between an
# instrumented caller and callee.
if(ORVEL_SANITIZE)
    set(_orvel_sanitize_flags -fsanitize=${ORVEL_SANITIZE} -fno-omit-frame-pointer
        -fno-sanitize-recover=all)
    add_compile_options(${_orvel_sanitize_flags})
    add_link_options(${_orvel_sanitize_flags})
    set(ORVEL_SANITIZE_LINK_FLAGS ${_orvel_sanitize_flags})
    if(CMAKE_CROSSCOMPILING AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # The cross toolchain's sanitizer runtimes are only found when linked statically. The
        # runtime then lives in each executable, which must export it to the libraries it loads.
        set(CMAKE_ENABLE_EXPORTS ON)
        if(ORVEL_SANITIZE MATCHES "address")
            add_link_options(-static-libasan)
            list(APPEND ORVEL_SANITIZE_LINK_FLAGS -static-libasan)
            # LeakSanitizer cannot stop the threads of a program under qemu-user; every other
            # check stays on.
            set(CMAKE_CROSSCOMPILING_EMULATOR env ASAN_OPTIONS=detect_leaks=0:halt_on_error=1
                ${CMAKE_CROSSCOMPILING_EMULATOR})
        endif()
        if(ORVEL_SANITIZE MATCHES "undefined")
            add_link_options(-static-libubsan)
            list(APPEND ORVEL_SANITIZE_LINK_FLAGS -static-libubsan)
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
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
        # Notes that the argument passing of some types changed in GCC 7.1: everything here is
        # built by one compiler.
        target_compile_options(orvel_build_flags INTERFACE -Wno-psabi)
    endif()
    if(ORVEL_SANITIZE)
        # GCC's flow analysis reports std::variant<std::string, ...> storage as maybe
        # uninitialised once sanitizer instrumentation is added; the plain builds keep the warning.
        target_compile_options(orvel_build_flags INTERFACE -Wno-maybe-uninitialized)
    endif()
endif()
