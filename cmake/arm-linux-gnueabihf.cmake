# 32-bit ARM Linux, hard-float ABI (Debian armhf).
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake ...
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KTO_CROSS_TRIPLET arm-linux-gnueabihf)
set(KTO_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch-cross.cmake)
