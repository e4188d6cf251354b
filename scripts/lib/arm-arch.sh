# Sourced by the ARM scripts: sets triplet, the toolchain file's name, and
# emulator (the command that runs a target executable) for the Debian
# architecture $1 (armhf or arm64); returns 1 for any other.
arm_arch() {
  case $1 in
    armhf) triplet=arm-linux-gnueabihf emulator=(qemu-arm -L /) ;;
    arm64) triplet=aarch64-linux-gnu emulator=(qemu-aarch64 -L /) ;;
    *) return 1 ;;
  esac
}
