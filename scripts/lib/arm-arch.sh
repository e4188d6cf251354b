# Sourced by the scripts that take architectures. Every script names them as
# Debian does: amd64, armhf, arm64.
#   debian_arch NAME   sets arch to the Debian name of NAME, which may also be
#                      an older name (x86-64, x86_64, aarch64, armv7l);
#                      returns 1 for a name it does not know.
#   arm_arch ARCH      sets triplet, the toolchain file's name, and emulator
#                      (the command that runs a target executable) for armhf
#                      or arm64; returns 1 for any other.
debian_arch() {
  case $1 in
    amd64|x86-64|x86_64) arch=amd64 ;;
    armhf|armv7l) arch=armhf ;;
    arm64|aarch64) arch=arm64 ;;
    *) return 1 ;;
  esac
}

arm_arch() {
  case $1 in
    armhf) triplet=arm-linux-gnueabihf emulator=(qemu-arm -L /) ;;
    arm64) triplet=aarch64-linux-gnu emulator=(qemu-aarch64 -L /) ;;
    *) return 1 ;;
  esac
}
