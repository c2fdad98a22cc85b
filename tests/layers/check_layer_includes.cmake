# Fails when a file above the platform layer, or a portable file of the
# platform layer itself, includes an OS or toolkit header; when a layer, or one
# system's folder of the platform layer, includes a header of a layer above it;
# and when code above the platform layer branches on the system it is built for
# (such facts are platform services: platform/system_facts.hpp). Include paths already keep the
# toolkit's headers away from the other layers; OS headers and the libraries
# installed in the system's own include folder (libcurl) need this check.
#   cmake -DSOURCE_DIR=<checkout> -P check_layer_includes.cmake
cmake_minimum_required(VERSION 3.25)

set(os_headers
    "(unistd|fcntl|signal|spawn|dirent|dlfcn|poll|pthread|termios|pwd|grp)\\.h"
    "sys/" "arpa/" "netinet/" "linux/"
    "windows\\.h" "winhttp\\.h" "winuser\\.h" "winbase\\.h" "shellapi\\.h" "shlobj\\.h"
    "objbase\\.h" "combaseapi\\.h" "wrl" "io\\.h" "process\\.h" "tlhelp32\\.h" "WebView2"
    "gtk/" "gdk/" "glib" "gio/" "gobject/" "webkit" "jsc/" "libsoup/" "X11/" "wayland-"
    "curl/")
list(JOIN os_headers "|" os_pattern)
set(os_pattern "#[ \t]*include[ \t]*<(${os_pattern})")

# Each layer and the folders it may include from.
set(allowed_app app shell build update commands diagnostics platform)
set(allowed_shell shell build update commands diagnostics platform)
set(allowed_build build commands diagnostics platform)
set(allowed_update update diagnostics platform)
set(allowed_commands commands diagnostics platform)
set(allowed_diagnostics diagnostics platform)
set(allowed_platform platform)

set(system_macros "_WIN32|_WIN64|__MINGW32__|__MINGW64__|_MSC_VER|__linux__|__unix__|__APPLE__|__FreeBSD__|__CYGWIN__")
set(conditional_pattern "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif)[ \t(!]*.*(${system_macros})")

set(faults)
foreach(layer app shell build update commands diagnostics platform)
  file(GLOB files ${SOURCE_DIR}/src/${layer}/*.cpp ${SOURCE_DIR}/src/${layer}/*.hpp)
  if(layer STREQUAL "platform")
    # The pure rules are portable code of the platform layer, held to the same terms.
    file(GLOB rules ${SOURCE_DIR}/src/platform/rules/*.cpp ${SOURCE_DIR}/src/platform/rules/*.hpp)
    list(APPEND files ${rules})
    # Each system's own folders may use that system's headers, but only
    # the platform layer's own.
    file(GLOB_RECURSE system_files ${SOURCE_DIR}/src/platform/posix/*.[ch]pp
         ${SOURCE_DIR}/src/platform/gtk/*.[ch]pp ${SOURCE_DIR}/src/platform/win32/*.[ch]pp)
    foreach(file IN LISTS system_files)
      file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
      file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
      foreach(line IN LISTS includes)
        if(line MATCHES "#[ \t]*include[ \t]*\"([a-z_]+)/" AND NOT CMAKE_MATCH_1 STREQUAL "platform")
          list(APPEND faults "${name}: platform code includes from ${CMAKE_MATCH_1}, a layer above it: ${line}")
        endif()
      endforeach()
    endforeach()
  else()
    foreach(file IN LISTS files)
      file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
      file(STRINGS ${file} conditionals REGEX "${conditional_pattern}")
      foreach(line IN LISTS conditionals)
        list(APPEND faults "${name}: a system conditional above the platform layer: ${line}")
      endforeach()
    endforeach()
  endif()
  foreach(file IN LISTS files)
    file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      if(line MATCHES "${os_pattern}")
        list(APPEND faults "${name}: an OS or toolkit header outside the platform's own folders: ${line}")
      elseif(line MATCHES "#[ \t]*include[ \t]*\"([a-z_]+)/")
        set(folder ${CMAKE_MATCH_1})
        if(NOT folder IN_LIST allowed_${layer})
          list(APPEND faults "${name}: ${layer} includes from ${folder}, a layer above it: ${line}")
        elseif(line MATCHES "\"platform/(posix|gtk|win32)/")
          list(APPEND faults "${name}: one system's platform code included from portable code: ${line}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${text}")
endif()
