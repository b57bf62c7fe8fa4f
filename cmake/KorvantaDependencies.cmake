# How a program that uses the installed Korvanta gets each third-party library
# a layer links to: the lines of the package configuration that find it, its
# pkg-config module, and the Debian package that provides both.
#
#   kvt_dependency(<linked name> FIND <cmake code> [PC <module>] [PC_PUBLIC]
#                  [LIBS <flags for pkg-config>] [DEB <package>...])
#
# PC_PUBLIC: the layer's headers include the library's, so a program compiles
# against it too (Requires: rather than Requires.private:).
# Linked names not listed here are read by rule: PkgConfig::<X> is the module
# pkg_check_modules(<X> ...) found, Qt6::<C> the Qt 6 component <C>, and
# <P>::<P> the CMake package <P>.

function(kvt_dependency name)
  cmake_parse_arguments(D "PC_PUBLIC" "FIND;PC;LIBS" "DEB" ${ARGN})
  set_property(GLOBAL PROPERTY KVT_DEP_FIND_${name} "${D_FIND}")
  set_property(GLOBAL PROPERTY KVT_DEP_PC_${name} "${D_PC}")
  set_property(GLOBAL PROPERTY KVT_DEP_PC_PUBLIC_${name} "${D_PC_PUBLIC}")
  set_property(GLOBAL PROPERTY KVT_DEP_DEB_${name} "${D_DEB}")
  set_property(GLOBAL PROPERTY KVT_DEP_LIBS_${name} "${D_LIBS}")
  set_property(GLOBAL PROPERTY KVT_DEP_KNOWN_${name} TRUE)
endfunction()

kvt_dependency(Threads::Threads FIND "find_dependency(Threads)" LIBS "-pthread")
kvt_dependency(PNG::PNG FIND "find_dependency(PNG)" PC libpng DEB libpng-dev)
kvt_dependency(JPEG::JPEG FIND "find_dependency(JPEG)" PC libjpeg DEB libjpeg-dev)
kvt_dependency(SQLite::SQLite3 FIND "find_dependency(SQLite3)" PC sqlite3 DEB libsqlite3-dev)
kvt_dependency(ZLIB::ZLIB FIND "find_dependency(ZLIB)" PC zlib DEB zlib1g-dev)
kvt_dependency(PkgConfig::LIBPQ PC libpq DEB libpq-dev "pkgconf | pkg-config"
  FIND "find_dependency(PkgConfig)\nkvt_pkg_check_modules(LIBPQ libpq)")
kvt_dependency(PkgConfig::ODBC PC odbc DEB unixodbc-dev "pkgconf | pkg-config"
  FIND "find_dependency(PkgConfig)\nkvt_pkg_check_modules(ODBC odbc)")
kvt_dependency(PkgConfig::ISAL PC libisal DEB libisal-dev "pkgconf | pkg-config"
  FIND "find_dependency(PkgConfig)\nkvt_pkg_check_modules(ISAL libisal)")
kvt_dependency(PkgConfig::PXLIB PC pxlib DEB pxlib-dev "pkgconf | pkg-config"
  FIND "find_dependency(PkgConfig)\nkvt_pkg_check_modules(PXLIB pxlib)")

# Fills <out>_FIND, <out>_PC, <out>_PC_PUBLIC, <out>_DEB and <out>_LIBS for a
# linked name, from the list above or by rule.
function(kvt_dependency_info name out)
  get_property(_known GLOBAL PROPERTY KVT_DEP_KNOWN_${name})
  if(_known)
    foreach(_f FIND PC PC_PUBLIC DEB LIBS)
      get_property(_v GLOBAL PROPERTY KVT_DEP_${_f}_${name})
      set(${out}_${_f} "${_v}" PARENT_SCOPE)
    endforeach()
    return()
  endif()
  set(_find "")
  set(_pc "")
  set(_public "")
  set(_deb "")
  if(name MATCHES "^PkgConfig::(.+)$")
    set(_prefix ${CMAKE_MATCH_1})
    set(_pc "${${_prefix}_MODULE_NAME}")
    if(NOT _pc)
      string(TOLOWER ${_prefix} _pc)
    endif()
    set(_find "find_dependency(PkgConfig)\nkvt_pkg_check_modules(${_prefix} ${_pc})")
    set(_deb "pkgconf | pkg-config")
  elseif(name MATCHES "^Qt6::(.+)$")
    set(_find "find_dependency(Qt6 COMPONENTS ${CMAKE_MATCH_1})")
    set(_pc "Qt6${CMAKE_MATCH_1}")
    set(_public TRUE)
    set(_deb qt6-base-dev)
  elseif(name MATCHES "^([^:]+)::([^:]+)$")
    set(_find "find_dependency(${CMAKE_MATCH_1})")
    message(WARNING "Korvanta: ${name} is not in cmake/KorvantaDependencies.cmake; the package "
                    "configuration will call find_dependency(${CMAKE_MATCH_1}) for it")
  endif()
  set(${out}_FIND "${_find}" PARENT_SCOPE)
  set(${out}_PC "${_pc}" PARENT_SCOPE)
  set(${out}_PC_PUBLIC "${_public}" PARENT_SCOPE)
  set(${out}_DEB "${_deb}" PARENT_SCOPE)
  set(${out}_LIBS "" PARENT_SCOPE)
endfunction()
