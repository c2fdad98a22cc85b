# The WebView2 SDK for the Windows shell: restored by fetch-sdk.sh into the
# build tree at configure time (once; later runs find it in place), offered as
# the interface target velmoria_webview2_sdk (its MIDL header and the target
# runtime version), and its x64 loader as VELMORIA_WEBVIEW2_LOADER, which
# belongs beside every program that creates a web view.
set(VELMORIA_WEBVIEW2_SDK_DIR ${CMAKE_BINARY_DIR}/webview2-sdk)
execute_process(
  COMMAND bash ${CMAKE_SOURCE_DIR}/tools/webview2/fetch-sdk.sh ${VELMORIA_WEBVIEW2_SDK_DIR}
  OUTPUT_VARIABLE webview2_package
  OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE webview2_fetched)
if(NOT webview2_fetched EQUAL 0 OR NOT EXISTS "${webview2_package}/build/native/include/WebView2.h")
  message(FATAL_ERROR "The WebView2 SDK could not be restored (tools/webview2/fetch-sdk.sh)")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/tools/webview2/webview2-sdk.csproj)

set(webview2_include ${webview2_package}/build/native/include)
file(STRINGS ${webview2_include}/WebView2EnvironmentOptions.h webview2_target_line
     REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"[0-9.]+\"")
string(REGEX MATCH "[0-9][0-9.]+" webview2_target_version "${webview2_target_line}")
if(NOT webview2_target_version)
  message(FATAL_ERROR "No target runtime version in ${webview2_include}/WebView2EnvironmentOptions.h")
endif()

add_library(velmoria_webview2_sdk INTERFACE)
# As system headers: the SDK's MSVC pragmas are not ours to fix.
target_include_directories(velmoria_webview2_sdk SYSTEM INTERFACE
  ${CMAKE_SOURCE_DIR}/src/platform/win32/webview2/sdk_shim ${webview2_include})
target_compile_definitions(velmoria_webview2_sdk INTERFACE
  VELMORIA_WEBVIEW2_TARGET_VERSION="${webview2_target_version}")
target_link_libraries(velmoria_webview2_sdk INTERFACE ole32 oleaut32 uuid shlwapi shcore user32
                      gdi32 shell32)
set(VELMORIA_WEBVIEW2_LOADER ${webview2_package}/build/native/x64/WebView2Loader.dll)
set(VELMORIA_WEBVIEW2_LICENSE ${webview2_package}/LICENSE.txt)
message(STATUS "WebView2 SDK ${webview2_package} (target runtime ${webview2_target_version})")
