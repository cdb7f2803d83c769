# 32-bit Raspberry Pi OS on every Pi, the ARMv6 Pi Zero and Pi 1 included.
# Debian's armhf libraries need ARMv7, so the program is linked statically
# against the armel toolchain's libraries and built for an ARMv6 core with
# VFP (soft-float calling convention, hardware floating point).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_C_FLAGS_INIT "-march=armv6+fp -marm -mfloat-abi=softfp")
set(CMAKE_CXX_FLAGS_INIT "-march=armv6+fp -marm -mfloat-abi=softfp")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# An ARMv6 core, so that any ARMv7 instruction fails the tests.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -cpu arm1176)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
