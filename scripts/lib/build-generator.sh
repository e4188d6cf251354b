# Sourced by the build scripts. build_generator DIR sets generator to the
# CMake arguments that choose the build tool for the folder DIR: Ninja for a
# new folder, as it compiles a target's sources while the libraries it links
# are still being linked and builds several named targets side by side;
# nothing for a folder already configured, which keeps the tool it has.
build_generator() {
  generator=()
  [ -f "$1/CMakeCache.txt" ] || generator=(-G Ninja)
}
