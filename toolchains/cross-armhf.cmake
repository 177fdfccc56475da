# Debian armhf: ARMv7 with VFPv3 and Thumb-2 (Raspberry Pi 2 and later), with
# Debian's cross toolchain; the tests run under qemu-user on the oldest CPU
# the package is for.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -cpu cortex-a7 -L /usr/arm-linux-gnueabihf)
set(QUILMOR_DEB_ARCH armhf)
