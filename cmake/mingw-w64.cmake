# Cross-compiles for Windows x64 with Debian's MinGW-w64 (GCC, POSIX threads).
# The result is one self-contained executable: libgcc, libstdc++ and
# winpthread are linked statically, so nothing but system DLLs is needed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMORIA_MINGW_TRIPLET x86_64-w64-mingw32)
# The -posix variants: std::thread, std::mutex and std::jthread need them.
set(CMAKE_C_COMPILER ${VELMORIA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMORIA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMORIA_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${VELMORIA_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VELMORIA_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# Where tools/windows/build-deps.sh installs the Windows libraries.
if(NOT DEFINED VELMORIA_WINDOWS_DEPS)
  get_filename_component(VELMORIA_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps"
                         ABSOLUTE)
endif()
set(VELMORIA_WINDOWS_DEPS "${VELMORIA_WINDOWS_DEPS}" CACHE PATH
    "Prefix of the Windows libraries built by tools/windows/build-deps.sh")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORIA_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${VELMORIA_MINGW_TRIPLET} ${VELMORIA_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Host .pc files describe Linux libraries; none of them may leak in.
set(ENV{PKG_CONFIG_LIBDIR} "${VELMORIA_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# GCC 12's <typeinfo> defines type_info::operator== inline from C++23 on, and
# the static libstdc++ also carries its out-of-line definition (for older
# code), so every program comparing typeids fails to link with "multiple
# definition of std::type_info::operator==". GCC 13.3 fixed the header by
# marking that function always_inline, so no copy is ever emitted; the deps
# script writes the same one-line fix into a copy of the header, searched
# before the compiler's own. Newer compilers need no copy and get none.
set(VELMORIA_TYPEINFO_FIX "${VELMORIA_WINDOWS_DEPS}/toolchain-fix/include")
if(EXISTS "${VELMORIA_TYPEINFO_FIX}/typeinfo")
  set(CMAKE_CXX_FLAGS_INIT "-isystem ${VELMORIA_TYPEINFO_FIX}")
endif()

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
