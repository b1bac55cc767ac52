# The two programs: orvane-brimlow (GTK window with a web view) and orvane-brimlow-web (the same
# backend and page for a browser). Both sit in the build folder, where scripts/run looks.

if(ORVANE_ONLY_SCAN)
  return()
endif()

add_executable(orvane-brimlow-web src/app/web_main.cc)
target_link_libraries(orvane-brimlow-web PRIVATE orvane_core orvane_embedded)
set_target_properties(orvane-brimlow-web PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The tests check the embedded page and run both programs.
target_link_libraries(orvane_tests PRIVATE orvane_embedded)
add_dependencies(orvane_tests orvane-brimlow-web)
target_compile_definitions(orvane_tests PRIVATE
  ORVANE_WEB_PROGRAM="$<TARGET_FILE:orvane-brimlow-web>"
  ORVANE_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")

if(ORVANE_WITH_WINDOW)
  pkg_check_modules(ORVANE_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
  add_executable(orvane-brimlow src/app/desktop_main.cc src/window/window_gtk.cc)
  target_link_libraries(orvane-brimlow PRIVATE orvane_core orvane_embedded PkgConfig::ORVANE_GTK)
  set_target_properties(orvane-brimlow PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  add_dependencies(orvane_tests orvane-brimlow)
  target_compile_definitions(orvane_tests PRIVATE
    ORVANE_DESKTOP_PROGRAM="$<TARGET_FILE:orvane-brimlow>")
endif()
