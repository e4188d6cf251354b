# kto_man_page(<target> NAME <one-line summary> [INCLUDE <file>]
#              [DROP_LINES <regex>])
# generates <target>.1.gz from the executable's --help and --version with
# help2man at build time, and installs it in the desk tools' component.
# In a cross build the executable runs under CMAKE_CROSSCOMPILING_EMULATOR.
# INCLUDE adds help2man sections (for example [FILES]); DROP_LINES removes
# lines of the output that describe the build machine rather than the tool.
# Without help2man (scripts/install-package-deps.sh installs it), or with
# KTO_MAN_PAGES off, there are no man pages, and the package checks report
# them missing.
include(${CMAKE_CURRENT_LIST_DIR}/KtoRunnable.cmake)
find_program(KTO_GZIP gzip REQUIRED)
if(KTO_MAN_PAGES)
  find_program(KTO_HELP2MAN help2man)
  if(NOT KTO_HELP2MAN)
    message(STATUS "help2man not found: building without the man pages")
  endif()
endif()

function(kto_man_page target)
  if(NOT KTO_MAN_PAGES OR NOT KTO_HELP2MAN)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 page "" "NAME;INCLUDE;DROP_LINES" "")
  kto_runnable(command ${target})
  # help2man names the page after the program it runs: a launcher named as
  # the tool. help2man takes the SYNOPSIS from a line starting "Usage:"; the
  # tools write "usage:".
  set(launcher_dir ${CMAKE_CURRENT_BINARY_DIR}/man-launcher)
  set(edits "-e 's/^usage:/Usage:/'")
  if(page_DROP_LINES)
    string(APPEND edits " -e '/${page_DROP_LINES}/d'")
  endif()
  set(run "\"${command}\" \"$@\" | sed -E ${edits}")
  file(GENERATE OUTPUT ${launcher_dir}/${target}
    CONTENT "#!/bin/sh\n${run}\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)

  set(options --no-info --section=1 --name=${page_NAME})
  set(depends ${target} ${launcher_dir}/${target})
  if(page_INCLUDE)
    list(APPEND options --include=${page_INCLUDE})
    list(APPEND depends ${page_INCLUDE})
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${KTO_HELP2MAN} ${options} --output=${page} ${launcher_dir}/${target}
    COMMAND ${KTO_GZIP} -9nf ${page}
    DEPENDS ${depends}
    COMMENT "Generating the man page of ${target}"
    VERBATIM)
  add_custom_target(${target}_man_page ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT desk)
endfunction()
