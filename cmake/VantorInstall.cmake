# The installed layout, the same from any prefix:
#   bin/                        programs
#   lib/<multiarch>/vantor/     control modules and the suite's private shared
#                               libraries, found through RUNPATH relative to
#                               each binary (never LD_LIBRARY_PATH)
#   share/vantor/               pictures, sample data, the system registry
# Programs find modules and pictures relative to their own folder
# (host/location.h), so the build tree, where everything shares bin/, works
# with the same binaries.

# lib/<multiarch> whatever the prefix (GNUInstallDirs picks it for /usr
# only). A plain "lib" that GNUInstallDirs chose in an older build folder
# gives way too; a value given on the command line stays.
if(CMAKE_LIBRARY_ARCHITECTURE)
  if(NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR}
     OR (NOT DEFINED CACHE{VANTOR_MULTIARCH_LIBDIR} AND CMAKE_INSTALL_LIBDIR STREQUAL "lib"))
    set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH "Object code libraries (LIBDIR)" FORCE)
  endif()
  set(VANTOR_MULTIARCH_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE INTERNAL "")
endif()
include(GNUInstallDirs)

set(VANTOR_INSTALL_MODULEDIR "${CMAKE_INSTALL_LIBDIR}/vantor")
set(VANTOR_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/vantor")
# Where Qt 6's Designer looks for plugins (lib/<multiarch>/qt6/plugins on Debian).
if(QT6_INSTALL_PLUGINS)
  set(VANTOR_INSTALL_DESIGNERDIR "${QT6_INSTALL_PLUGINS}/designer")
else()
  set(VANTOR_INSTALL_DESIGNERDIR "${CMAKE_INSTALL_LIBDIR}/qt6/plugins/designer")
endif()

# Relative paths between the installed folders: they hold for every prefix.
function(_vantor_relative out from to)
  file(RELATIVE_PATH rel "/prefix/${from}" "/prefix/${to}")
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()
_vantor_relative(VANTOR_BIN_TO_MODULES "${CMAKE_INSTALL_BINDIR}" "${VANTOR_INSTALL_MODULEDIR}")
_vantor_relative(VANTOR_BIN_TO_DATA "${CMAKE_INSTALL_BINDIR}" "${VANTOR_INSTALL_DATADIR}")
_vantor_relative(_vantor_designer_to_modules "${VANTOR_INSTALL_DESIGNERDIR}" "${VANTOR_INSTALL_MODULEDIR}")

# Programs: bin/, finding the private libraries through RUNPATH. Every
# installed program answers --version (host/version.h).
function(vantor_install_programs)
  foreach(t IN LISTS ARGN)
    target_link_libraries(${t} PRIVATE Vantor::Version)
  endforeach()
  set_target_properties(${ARGN} PROPERTIES INSTALL_RPATH "$ORIGIN/${VANTOR_BIN_TO_MODULES}")
  install(TARGETS ${ARGN} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endfunction()

# Control modules, private shared libraries and private programs: all in the
# module folder, finding each other beside themselves.
function(vantor_install_private)
  set_target_properties(${ARGN} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${ARGN}
    LIBRARY DESTINATION "${VANTOR_INSTALL_MODULEDIR}" NAMELINK_SKIP
    RUNTIME DESTINATION "${VANTOR_INSTALL_MODULEDIR}")
endfunction()

# Qt Designer plugins: where Designer looks, finding the private libraries
# from there.
function(vantor_install_designer_plugins)
  set_target_properties(${ARGN} PROPERTIES INSTALL_RPATH "$ORIGIN/${_vantor_designer_to_modules}")
  install(TARGETS ${ARGN} LIBRARY DESTINATION "${VANTOR_INSTALL_DESIGNERDIR}")
endfunction()
