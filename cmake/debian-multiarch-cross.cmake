# Shared by the ARM toolchain files: Debian's cross compiler for
# KTO_CROSS_TRIPLET, the libraries of that Debian architecture from the
# multiarch directories (/usr/lib/<triplet>), and qemu-user to run what the
# build produces (tests, gtest_discover_tests) on the build machine.
# scripts/install-arm-deps.sh installs all of it.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${KTO_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KTO_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${KTO_CROSS_TRIPLET})

# /usr/<triplet> holds the cross C and C++ runtime; the rest (JsonCpp,
# GoogleTest, SQLite) comes from the multiarch packages under /usr. Headers
# that do not depend on the architecture (Boost, JsonCpp) are shared with
# the native build.
set(CMAKE_FIND_ROOT_PATH /usr/${KTO_CROSS_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Executables run on the target's own Debian runtime (libc6, libstdc++6 of
# that architecture, installed with the multiarch libraries), loader
# included, as on a unit. The cross runtime under /usr/<triplet> is only for
# linking: its loader is a different glibc build from the multiarch libc.so.6
# it would pick up, and that mix crashes in pthread_create.
set(CMAKE_CROSSCOMPILING_EMULATOR ${KTO_QEMU};-L;/)
