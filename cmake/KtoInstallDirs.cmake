# The installed layout, shared by `cmake --install` and the Debian packages:
# GNUInstallDirs, with Debian's multiarch library folder whatever the prefix
# (so that `cmake --install build --prefix DIR` lays out what the packages
# hold), and the documentation under each package's own name.
set(KTO_PLUGIN_PACKAGE hzqr-tvkprobe3)
set(KTO_DESK_PACKAGE hzqr-tvkprobe3-desk-tools)

if(CMAKE_LIBRARY_ARCHITECTURE AND EXISTS /etc/debian_version)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)")
endif()
set(CMAKE_INSTALL_DOCDIR share/doc/${KTO_PLUGIN_PACKAGE} CACHE PATH "Documentation root (DOCDIR)")
include(GNUInstallDirs)
# Folders the install creates are rwxr-xr-x whatever the umask, as Debian wants.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(KTO_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/kto/plugins CACHE PATH
    "Where the plug-in is installed, relative to the install prefix")
if(IS_ABSOLUTE "${KTO_PLUGIN_DIR}")
  message(FATAL_ERROR "KTO_PLUGIN_DIR must be relative to the install prefix: ${KTO_PLUGIN_DIR}")
endif()
# The desk tools' own shared libraries, found through the tools' RPATH.
set(KTO_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/kto)
set(KTO_EXAMPLES_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/${KTO_PLUGIN_PACKAGE}/examples)
set(KTO_DESK_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KTO_DESK_PACKAGE})

# kto_path_from_bindir(<var> <dir>) sets <var> to <dir> (relative to the
# install prefix) as seen from the folder the executables are installed in.
function(kto_path_from_bindir var dir)
  file(RELATIVE_PATH path /${CMAKE_INSTALL_BINDIR} /${dir})
  set(${var} ${path} PARENT_SCOPE)
endfunction()

# The desk tools and their libraries find the private libraries relative to
# where they are installed.
kto_path_from_bindir(kto_private_libdir_from_bindir ${KTO_PRIVATE_LIBDIR})
set(KTO_TOOL_INSTALL_RPATH "$ORIGIN/${kto_private_libdir_from_bindir}")
