# The Debian packages, built with `cpack` in the build folder (or
# scripts/package.sh): the plug-in with its examples and documentation, and
# the desk tools, which depend on the plug-in package of the same version.
# Further dependencies are what dpkg-shlibdeps computes from the binaries,
# and for the desk tools the chart library that ktohost's live page serves
# from where Debian installs it.

# Each package's documentation folder holds its copyright file and the
# changelog, compressed as Debian wants it.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^${KTO_PLUGIN_PACKAGE} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not start with version ${PROJECT_VERSION}: ${changelog_top}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog ${changelog}
  COMMAND ${KTO_GZIP} -9nf ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(kto_changelog ALL DEPENDS ${changelog}.gz)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright.plugin DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME copyright COMPONENT plugin)
install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT plugin)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright.desk-tools DESTINATION ${KTO_DESK_DOCDIR}
        RENAME copyright COMPONENT desk)
install(FILES ${changelog}.gz DESTINATION ${KTO_DESK_DOCDIR} COMPONENT desk)

# The Debian architecture of the build's target: dpkg-architecture maps the
# multiarch triplet of a cross build, dpkg the build machine's own.
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND dpkg-architecture -t${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE KTO_DEBIAN_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
else()
  execute_process(COMMAND dpkg --print-architecture
                  OUTPUT_VARIABLE KTO_DEBIAN_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT KTO_DEBIAN_ARCH)
  message(WARNING "Cannot tell the Debian architecture (dpkg-dev missing?): cpack would label "
                  "the packages with the build machine's")
endif()
# dpkg-shlibdeps, run by cpack, resolves the libraries of that architecture.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/CPackDebianArch.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE}
     CONTENT "set(ENV{DEB_HOST_ARCH} \"@KTO_DEBIAN_ARCH@\")\n" @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KTO_PLUGIN_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kto Developers")
set(CPACK_PACKAGE_CONTACT "Kto Developers <dev@kto.invalid>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plugin desk)
set(CPACK_COMPONENT_DESK_DEPENDS plugin)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE ${KTO_PLUGIN_PACKAGE})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KTO_DEBIAN_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME ${KTO_PLUGIN_PACKAGE})
set(CPACK_DEBIAN_PLUGIN_DESCRIPTION "BACnet sensor device plug-in for the Kto host framework
The host loads hzqr_tvkprobe3.so into its own process. Each hzqr_tvkprobe3
device reads four BACnet analog-input points every 5 seconds into a
27-byte record, hands it to the host, evaluates its alarm signals, decides
change-of-value reports and has the host save its history.
.
The package holds the plug-in, example device settings and signal
definitions, and the documentation.")

set(CPACK_DEBIAN_DESK_PACKAGE_NAME ${KTO_DESK_PACKAGE})
set(CPACK_DEBIAN_DESK_PACKAGE_DEPENDS "libjs-chart.js")
set(CPACK_DEBIAN_DESK_DESCRIPTION "desk runner and BACnet/IP simulator for the hzqr_tvkprobe3 plug-in
ktohost loads the plug-in as the host does and runs its devices against a
BACnet/IP device or a built-in simulator, keeping their history in SQLite.
ktosim serves the four simulated analog inputs over BACnet/IP.")

include(CPack)
