# What `cmake --install` and `cpack -G DEB` lay down, made from what the build
# defines, so that a new layer or program is installed without a line here:
#   - every layer made by kvt_layer(): the library (component runtime; the
#     link-time name, headers, CMake and pkg-config files go to dev), the
#     imported target Korvanta::<layer> of the CMake package Korvanta, with
#     the third-party libraries it needs found by the package configuration
#     (cmake/KorvantaDependencies.cmake), and korvanta-<layer>.pc;
#   - every executable under apps/ (component tools) unless it has the target
#     property KVT_BUILD_ONLY (a program the build itself runs);
#   - the public headers under include/korvanta/.
# The sample database and the manual page are installed where they are made.
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/KorvantaDependencies.cmake)

set(KVT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Korvanta)
set(KVT_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(KVT_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
get_property(KVT_LAYERS GLOBAL PROPERTY KVT_LAYERS)

# ------------------------------------------------------------------ layers

install(TARGETS ${KVT_LAYERS} EXPORT KorvantaTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
# A static targets library leaves its office part to the program's link: the
# part's archive and what it links (the office's runtime libraries) go into
# the package with it. A shared one holds the part.
if(NOT BUILD_SHARED_LIBS AND TARGET kvt_office_uno)
  install(TARGETS kvt_office_uno kvt_uno EXPORT KorvantaTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/korvanta
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/include/korvanta/Version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/korvanta COMPONENT dev)

# The pkg-config files find the installation from where they lie, so that
# the tree can be installed under any prefix (cmake --install --prefix).
file(RELATIVE_PATH KVT_PC_TO_PREFIX "/p/${KVT_PC_DIR}" "/p")
string(REGEX REPLACE "/$" "" KVT_PC_TO_PREFIX "${KVT_PC_TO_PREFIX}")

set(KVT_COMPONENTS "")
set(KVT_REQUIRES "")
set(KVT_FIND_DEPENDENCIES "")
set(KVT_DEV_DEBS "")
foreach(_layer IN LISTS KVT_LAYERS)
  get_target_property(_comp ${_layer} EXPORT_NAME)
  list(APPEND KVT_COMPONENTS ${_comp})
  # What a program linking the layer links too: its interface (a static
  # layer lists its private links there as link-only).
  get_target_property(_links ${_layer} INTERFACE_LINK_LIBRARIES)
  if(NOT _links)
    set(_links "")
  endif()
  set(_needs "")
  set(_find "")
  set(_pc_private "")
  set(_libs_private "")
  set(_pc_public "")
  foreach(_link IN LISTS _links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _link "${_link}")
    if(_link MATCHES "^\\$<")
      continue()
    endif()
    if(_link MATCHES "^Korvanta::(.+)$")
      set(_link kvt_${CMAKE_MATCH_1})
    endif()
    if(_link IN_LIST KVT_LAYERS)
      get_target_property(_other ${_link} EXPORT_NAME)
      list(APPEND _needs ${_other})
      list(APPEND _pc_public "korvanta-${_other} = ${PROJECT_VERSION}")
    elseif(_link MATCHES "::")
      kvt_dependency_info(${_link} _dep)
      if(_dep_FIND)
        string(REPLACE "\n" "\n  " _dep_FIND "${_dep_FIND}")
        string(APPEND _find "  ${_dep_FIND}\n")
      endif()
      if(_dep_PC AND _dep_PC_PUBLIC)
        list(APPEND _pc_public ${_dep_PC})
      elseif(_dep_PC)
        list(APPEND _pc_private ${_dep_PC})
      endif()
      list(APPEND _libs_private ${_dep_LIBS})
      list(APPEND KVT_DEV_DEBS ${_dep_DEB})
    elseif(IS_ABSOLUTE "${_link}" OR _link MATCHES "^-")
      list(APPEND _libs_private "${_link}")
    else()
      list(APPEND _libs_private "-l${_link}")
    endif()
  endforeach()

  string(APPEND KVT_REQUIRES "set(_kvt_requires_${_comp} \"${_needs}\")\n")
  if(_find)
    string(APPEND KVT_FIND_DEPENDENCIES
           "if(\"${_comp}\" IN_LIST _kvt_needed)\n${_find}endif()\n")
  endif()

  # A static layer has no library of its own that names what it links to:
  # a program links those itself, with or without pkg-config --static.
  if(NOT BUILD_SHARED_LIBS)
    list(APPEND _pc_public ${_pc_private})
    set(_pc_private "")
  endif()
  list(JOIN _pc_public ", " _requires)
  list(JOIN _pc_private ", " _requires_private)
  list(REMOVE_DUPLICATES _libs_private)
  list(JOIN _libs_private " " _libs_private)
  set(_pc "${PROJECT_BINARY_DIR}/pkgconfig/korvanta-${_comp}.pc")
  set(_text "prefix=\${pcfiledir}/${KVT_PC_TO_PREFIX}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: korvanta-${_comp}
Description: Korvanta data-export components: the ${_comp} layer
Version: ${PROJECT_VERSION}
")
  if(_requires)
    string(APPEND _text "Requires: ${_requires}\n")
  endif()
  if(_requires_private)
    string(APPEND _text "Requires.private: ${_requires_private}\n")
  endif()
  set(_libs "-L\${libdir} -lkorvanta-${_comp}")
  if(_libs_private AND NOT BUILD_SHARED_LIBS)
    string(APPEND _libs " ${_libs_private}")
  elseif(_libs_private)
    set(_libs "${_libs}\nLibs.private: ${_libs_private}")
  endif()
  string(APPEND _text "Cflags: -I\${includedir}\nLibs: ${_libs}\n")
  file(WRITE ${_pc} "${_text}")
  install(FILES ${_pc} DESTINATION ${KVT_PC_DIR} COMPONENT dev)
endforeach()

install(EXPORT KorvantaTargets NAMESPACE Korvanta:: DESTINATION ${KVT_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KorvantaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KorvantaConfig.cmake INSTALL_DESTINATION ${KVT_CMAKE_DIR})
# The libraries' interfaces change from one release to the next: a program
# asks for the release it was written against (4.50 takes 4.50.x).
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KorvantaConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KorvantaConfig.cmake
              ${PROJECT_BINARY_DIR}/KorvantaConfigVersion.cmake
  DESTINATION ${KVT_CMAKE_DIR} COMPONENT dev)

# ---------------------------------------------------------------- programs

get_property(_app_dirs DIRECTORY ${PROJECT_SOURCE_DIR}/apps PROPERTY SUBDIRECTORIES)
foreach(_dir IN LISTS _app_dirs)
  get_property(_targets DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    get_target_property(_build_only ${_target} KVT_BUILD_ONLY)
    if(_type STREQUAL "EXECUTABLE" AND NOT _build_only)
      install(TARGETS ${_target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
    endif()
  endforeach()
endforeach()

# ---------------------------------------------------------- Debian packages

set(KVT_RUNTIME_PACKAGE libkorvanta${KVT_SOVERSION})
set(CPACK_PACKAGE_NAME korvanta)
set(CPACK_PACKAGE_VENDOR "Korvanta")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Korvanta developers <korvanta@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "data-export components for database applications")
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Each package depends on the exact runtime package it was built with.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# Depends: from the libraries the binaries load (dpkg-shlibdeps); our own,
# not yet installed, are looked up in the build tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")

set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "Korvanta data-export components: the shared libraries")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${KVT_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)

set(CPACK_COMPONENT_DEV_DESCRIPTION
  "Korvanta data-export components: headers, CMake package and pkg-config files")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libkorvanta-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
# A program built against the package needs the development files of what
# the layers link to, as the package configuration finds them.
list(REMOVE_DUPLICATES KVT_DEV_DEBS)
list(JOIN KVT_DEV_DEBS ", " KVT_DEV_DEBS)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${KVT_DEV_DEBS}")

set(CPACK_COMPONENT_TOOLS_DESCRIPTION
  "Korvanta data-export components: kvt-export, kvt-tables, the demo program KVTDemo and the sample tables")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME korvanta-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
include(CPack)
