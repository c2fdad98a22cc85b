# The Windows test programs, run under Wine by tools/windows/wine-test.sh
# (which reads the list written at the end). Included from tests/CMakeLists.txt.
#
# velmoria_windows_tests holds the portable suites that need nothing of the
# POSIX test support (its temporary folders, linked program doubles, the pwsh
# stand-in, /bin/sh) and the Win32 layer's own tests. The other suites drive
# POSIX processes and files and stay Linux's; the Win32 tests cover their
# platform half on Windows.
find_package(GTest REQUIRED)

if(TARGET velmoria_app)
  set(velmoria_tested_layers velmoria_app)
else()
  set(velmoria_tested_layers velmoria_core)
endif()

set(VELMORIA_WINDOWS_PORTABLE_TESTS
    app/webview_environment_test.cpp
    commands/settings_store_test.cpp
    commands/settings_test.cpp
    commands/strict_json_test.cpp
    platform/dropped_files_test.cpp
    platform/exit_status_test.cpp
    platform/https_client_test.cpp
    platform/instance_claim_test.cpp
    platform/page_event_delivery_test.cpp
    platform/page_event_queue_test.cpp
    platform/page_origin_test.cpp
    platform/path_rules_test.cpp
    platform/resize_geometry_test.cpp
    platform/shell_open_text_test.cpp
    platform/terminal_text_test.cpp
    platform/utf8_path_test.cpp
    platform/utf8_test.cpp
    platform/virtual_keys_test.cpp
    platform/webview_tuning_test.cpp
    platform/windows_command_line_test.cpp
    shell/app_config_test.cpp
    shell/close_request_test.cpp
    shell/command_table_test.cpp
    shell/embedded_assets_test.cpp
    shell/watchdog_test.cpp
    shell/web_content_guard_test.cpp
    shell/window_drag_test.cpp
    update/ordered_json_reader_test.cpp
    update/release_manifest_test.cpp
    update/semantic_version_test.cpp
    update/signed_version_test.cpp
    support/test_support.cpp)
file(GLOB VELMORIA_WINDOWS_PLATFORM_TESTS CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/platform/win32/*_test.cpp)

# Programs the Win32 tests start, built beside the test program (Wine cannot
# make symbolic links, so the doubles are copies of a small program).
set(VELMORIA_WINDOWS_TEST_HELPERS)
foreach(helper process_probe program_double)
  set(helper_source ${CMAKE_CURRENT_SOURCE_DIR}/support/win32/${helper}_win32.cpp)
  if(EXISTS ${helper_source})
    add_executable(${helper}_win32 ${helper_source})
    target_link_libraries(${helper}_win32 PRIVATE velmoria_warnings)
    # wmain: the arguments and environment in UTF-16.
    target_link_options(${helper}_win32 PRIVATE -municode)
    list(APPEND VELMORIA_WINDOWS_TEST_HELPERS ${helper}_win32)
  endif()
endforeach()

list(TRANSFORM VELMORIA_WINDOWS_PORTABLE_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
# The launcher's resource script too: the version resource tests read it from
# the test program itself.
add_executable(velmoria_windows_tests ${VELMORIA_WINDOWS_PORTABLE_TESTS}
                                      ${VELMORIA_WINDOWS_PLATFORM_TESTS}
                                      ${CMAKE_SOURCE_DIR}/src/app/velmoria-launcher.rc)
target_include_directories(velmoria_windows_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(velmoria_windows_tests PRIVATE ${velmoria_tested_layers} velmoria_warnings
                      GTest::gtest_main GTest::gmock PkgConfig::SODIUM PkgConfig::LIBZIP
                      version ws2_32)
# The built page as the tests see it under Wine, whose drive Z: is the root of
# the build machine's file system.
target_compile_definitions(velmoria_windows_tests PRIVATE
  VELMORIA_VERSION="${PROJECT_VERSION}"
  VELMORIA_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}"
  VELMORIA_UI_DIST="Z:${CMAKE_SOURCE_DIR}/ui/dist")
if(VELMORIA_WINDOWS_TEST_HELPERS)
  add_dependencies(velmoria_windows_tests ${VELMORIA_WINDOWS_TEST_HELPERS})
endif()

file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/windows-tests.txt
     CONTENT "$<TARGET_FILE:velmoria_windows_tests>\n")

# The WebView2 shell's suites: the real Win32 window and handlers against a
# fake web view (tests/platform/win32/webview2). They need a display, so
# tools/webview2/wine-window-tests.sh runs them (under Xvfb), not the list above.
file(GLOB VELMORIA_WEBVIEW2_TESTS CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/platform/win32/webview2/*.cpp)
set(webview2_stubs ${CMAKE_CURRENT_BINARY_DIR}/generated/webview2_stubs.hpp)
set(webview2_stub_interfaces
    ICoreWebView2 ICoreWebView2Controller2 ICoreWebView2Environment ICoreWebView2Settings
    ICoreWebView2ProcessFailedEventArgs2 ICoreWebView2AcceleratorKeyPressedEventArgs
    ICoreWebView2NavigationCompletedEventArgs ICoreWebView2NavigationStartingEventArgs
    ICoreWebView2NewWindowRequestedEventArgs ICoreWebView2WebMessageReceivedEventArgs2
    ICoreWebView2WebResourceRequestedEventArgs ICoreWebView2WebResourceRequest
    ICoreWebView2WebResourceResponse ICoreWebView2ObjectCollectionView ICoreWebView2File
    ICoreWebView2ScriptDialogOpeningEventArgs ICoreWebView2Deferral)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
  OUTPUT ${webview2_stubs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/webview2/generate-stubs.py
          ${webview2_include}/WebView2.h ${webview2_stubs} ${webview2_stub_interfaces}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/webview2/generate-stubs.py ${webview2_include}/WebView2.h
  COMMENT "Generating the fake web view's interface stubs from the SDK"
  VERBATIM)
add_executable(velmoria_webview2_tests ${VELMORIA_WEBVIEW2_TESTS} ${webview2_stubs})
target_include_directories(velmoria_webview2_tests PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(velmoria_webview2_tests PRIVATE velmoria_shell velmoria_warnings
                      velmoria_webview2_sdk GTest::gtest_main)
add_custom_command(TARGET velmoria_webview2_tests POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELMORIA_WEBVIEW2_LOADER}
          $<TARGET_FILE_DIR:velmoria_webview2_tests>/
  VERBATIM)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/windows-window-tests.txt
     CONTENT "$<TARGET_FILE:velmoria_webview2_tests>\n")
