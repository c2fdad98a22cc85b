# The Windows build's libraries, built by tools/windows/build-deps.sh into
# VELMORIA_WINDOWS_DEPS (set by cmake/mingw-w64.cmake), under the names the
# Linux build's pkg-config gives them, so every target links the same names on
# both systems. nlohmann_json and GTest come from the same prefix through
# their own package files (find_package finds them below the toolchain's root).
if(NOT CMAKE_CROSSCOMPILING OR NOT MINGW)
  message(FATAL_ERROR "The Windows build cross-compiles with MinGW-w64: "
                      "cmake --preset windows (or bash tools/windows/build.sh)")
endif()
if(NOT EXISTS "${VELMORIA_WINDOWS_DEPS}/stamp")
  message(FATAL_ERROR "The Windows libraries are not built in ${VELMORIA_WINDOWS_DEPS}: "
                      "run bash tools/windows/build-deps.sh (bash tools/windows/build.sh runs it "
                      "and then this build)")
endif()

set(VELMORIA_MINGW_SYSROOT /usr/${VELMORIA_MINGW_TRIPLET})

function(velmoria_import_static name file)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEFINES;LINKS")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} is missing: run bash tools/windows/build-deps.sh again")
  endif()
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION "${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${VELMORIA_WINDOWS_DEPS}/include"
    INTERFACE_COMPILE_DEFINITIONS "${arg_DEFINES}"
    INTERFACE_LINK_LIBRARIES "${arg_LINKS}")
endfunction()

# The static zlib, never the import library beside it. Its header is in the
# compiler's own include path, which must not be named again (-I would put it
# before the C++ library's headers).
velmoria_import_static(ZLIB::ZLIB ${VELMORIA_MINGW_SYSROOT}/lib/libz.a)
set_target_properties(ZLIB::ZLIB PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "")
set(deps_lib "${VELMORIA_WINDOWS_DEPS}/lib")
velmoria_import_static(velmoria_brotlicommon ${deps_lib}/libbrotlicommon.a)
velmoria_import_static(PkgConfig::BROTLIDEC ${deps_lib}/libbrotlidec.a LINKS velmoria_brotlicommon)
velmoria_import_static(PkgConfig::BROTLIENC ${deps_lib}/libbrotlienc.a LINKS velmoria_brotlicommon)
# Without the *_STATIC macros the headers declare every function dllimport.
# Both draw randomness from advapi32.
velmoria_import_static(PkgConfig::SODIUM ${deps_lib}/libsodium.a DEFINES SODIUM_STATIC
                       LINKS advapi32)
velmoria_import_static(PkgConfig::LIBZIP ${deps_lib}/libzip.a DEFINES ZIP_STATIC
                       LINKS ZLIB::ZLIB advapi32)
unset(deps_lib)

# The page embedder runs at build time, so it is built for this machine, with
# the host's compiler and Brotli, in a build of its own.
include(ExternalProject)
set(VELMORIA_HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
ExternalProject_Add(velmoria_host_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/cmake/host-tools
  BINARY_DIR ${VELMORIA_HOST_TOOLS_DIR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DVELMORIA_SOURCE_DIR=${CMAKE_SOURCE_DIR}
             -DVELMORIA_WERROR=${VELMORIA_WERROR}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${VELMORIA_HOST_TOOLS_DIR}/embed_assets)
add_executable(embed_assets IMPORTED GLOBAL)
set_target_properties(embed_assets PROPERTIES IMPORTED_LOCATION
                      ${VELMORIA_HOST_TOOLS_DIR}/embed_assets)
add_dependencies(embed_assets velmoria_host_tools)

enable_language(RC)


# The launcher is a window program: started from Explorer it opens no console.
# Set once the top level has defined it.
function(velmoria_windows_launcher_properties)
  if(TARGET velmoria-launcher)
    set_target_properties(velmoria-launcher PROPERTIES WIN32_EXECUTABLE ON)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL velmoria_windows_launcher_properties)
