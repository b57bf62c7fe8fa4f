# The office suite the workbook and word-processor targets drive (LibreOffice
# Calc and Writer through UNO). Found here at configure time:
#   KVT_HAVE_OFFICE   the SDK, its code generator and the type libraries exist
#   kvt_uno           an interface target: the generated C++ headers, the SDK
#                     headers and libraries, and the office's program folder as
#                     run path
# Without the office the targets layer is still built; its office components
# then fail at run time with an error naming what was missing.
set(KVT_OFFICE_PROGRAM_DIR /usr/lib/libreoffice/program CACHE PATH
    "Program folder of the office suite (soffice, the UNO libraries, types.rdb)")
set(KVT_OFFICE_SDK_DIR /usr/lib/libreoffice/sdk CACHE PATH "The office suite's SDK")
option(KVT_OFFICE "Build the workbook and word-processor targets over the office suite" ON)

set(KVT_HAVE_OFFICE OFF)
if(KVT_OFFICE)
  set(_missing "")
  find_program(KVT_CPPUMAKER cppumaker HINTS ${KVT_OFFICE_SDK_DIR}/bin NO_DEFAULT_PATH)
  if(NOT KVT_CPPUMAKER)
    list(APPEND _missing "cppumaker (${KVT_OFFICE_SDK_DIR}/bin)")
  endif()
  if(NOT EXISTS ${KVT_OFFICE_SDK_DIR}/include/cppu/macros.hxx)
    list(APPEND _missing "the SDK headers (${KVT_OFFICE_SDK_DIR}/include)")
  endif()
  set(_types ${KVT_OFFICE_PROGRAM_DIR}/types.rdb ${KVT_OFFICE_PROGRAM_DIR}/types/offapi.rdb)
  foreach(_rdb ${_types})
    if(NOT EXISTS ${_rdb})
      list(APPEND _missing "${_rdb}")
    endif()
  endforeach()
  set(_libs "")
  foreach(_lib uno_cppu uno_cppuhelpergcc3 uno_sal)
    if(EXISTS ${KVT_OFFICE_SDK_DIR}/lib/lib${_lib}.so)
      list(APPEND _libs ${KVT_OFFICE_SDK_DIR}/lib/lib${_lib}.so)
    else()
      list(APPEND _missing "lib${_lib}.so (${KVT_OFFICE_SDK_DIR}/lib)")
    endif()
  endforeach()
  if(NOT EXISTS ${KVT_OFFICE_PROGRAM_DIR}/soffice)
    list(APPEND _missing "soffice (${KVT_OFFICE_PROGRAM_DIR})")
  endif()

  if(_missing)
    string(REPLACE ";" ", " _missing "${_missing}")
    message(WARNING "Office suite not found (missing: ${_missing}). The workbook and "
                    "word-processor targets (kvt-export formats excel and word) are left out; "
                    "install libreoffice-dev, libreoffice-calc-nogui and libreoffice-writer-nogui "
                    "and configure again.")
  else()
    set(KVT_HAVE_OFFICE ON)
    # The C++ view of the office's types, generated from its own type libraries
    # so that it always matches the installed office.
    set(_gen ${PROJECT_BINARY_DIR}/uno-headers)
    add_custom_command(OUTPUT ${_gen}/stamp
      COMMAND ${KVT_CPPUMAKER} -Gc -C -O${_gen} ${_types}
      COMMAND ${CMAKE_COMMAND} -E touch ${_gen}/stamp
      DEPENDS ${_types}
      COMMENT "Generating the office's C++ type headers (cppumaker)")
    add_custom_target(kvt_uno_headers DEPENDS ${_gen}/stamp)
    add_library(kvt_uno INTERFACE)
    add_dependencies(kvt_uno kvt_uno_headers)
    # For building only: an installed program links the office's libraries
    # and never compiles against the generated headers.
    target_include_directories(kvt_uno SYSTEM INTERFACE
      $<BUILD_INTERFACE:${_gen}> $<BUILD_INTERFACE:${KVT_OFFICE_SDK_DIR}/include>)
    target_compile_definitions(kvt_uno INTERFACE LINUX UNX CPPU_ENV=gcc3)
    target_link_libraries(kvt_uno INTERFACE ${_libs})
    target_link_options(kvt_uno INTERFACE "LINKER:-rpath,${KVT_OFFICE_PROGRAM_DIR}")
    message(STATUS "Office suite: ${KVT_OFFICE_PROGRAM_DIR} (workbook and word-processor targets built)")
  endif()
endif()
