# 32-bit ARM (armhf) cross build with Debian's arm-linux-gnueabihf toolchain against the
# multiarch :armhf -dev packages. Programs run under plain qemu-arm: pointing it at the cross
# sysroot (-L or QEMU_LD_PREFIX) loads a loader that does not match the multiarch libc.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
