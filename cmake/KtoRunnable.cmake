# kto_runnable(<var> <target>) sets <var> to a command file that runs the
# executable <target> on the build machine: the executable itself, or in a
# cross build a launcher that runs it under CMAKE_CROSSCOMPILING_EMULATOR.
# For tests that hand an executable to a script or to another program, which
# CTest's own use of the emulator does not reach.
function(kto_runnable var target)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${var} $<TARGET_FILE:${target}> PARENT_SCOPE)
    return()
  endif()
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
  set(launcher ${CMAKE_CURRENT_BINARY_DIR}/${target}.emulated)
  file(GENERATE OUTPUT ${launcher}
    CONTENT "#!/bin/sh\nexec ${emulator} \"$<TARGET_FILE:${target}>\" \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
  set(${var} ${launcher} PARENT_SCOPE)
endfunction()
