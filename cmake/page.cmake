# The page and the icon, compiled into the programs.
#
# At build time the page's own build (npm run build in frontend/) makes frontend/dist, which
# orvane_embed turns into C++ byte arrays with content types. Without frontend/package.json (or
# with ORVANE_WITH_PAGE OFF) a small placeholder page is embedded instead, so a clean checkout
# always builds. scripts/setup installs the page's packages (npm ci) beforehand.
#
# This file is also run in script mode (cmake -P) as the build step itself; see the end.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(ORVANE_PAGE_SRC ${CMAKE_CURRENT_SOURCE_DIR}/frontend)
  set(ORVANE_GENERATED ${CMAKE_CURRENT_BINARY_DIR}/generated)

  add_executable(orvane_embed src/bridge/embed_files_main.cc src/bridge/content_type.cc)
  target_include_directories(orvane_embed PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)

  # A glob, not if(EXISTS): the build then notices when the page's package.json appears.
  file(GLOB _orvane_page_package CONFIGURE_DEPENDS ${ORVANE_PAGE_SRC}/package.json)
  if(ORVANE_WITH_PAGE AND _orvane_page_package)
    find_program(ORVANE_NPM npm REQUIRED)
    file(GLOB_RECURSE _orvane_page_inputs CONFIGURE_DEPENDS
         ${ORVANE_PAGE_SRC}/src/* ${ORVANE_PAGE_SRC}/public/*)
    file(GLOB _orvane_page_top CONFIGURE_DEPENDS
         ${ORVANE_PAGE_SRC}/*.json ${ORVANE_PAGE_SRC}/*.html ${ORVANE_PAGE_SRC}/*.ts
         ${ORVANE_PAGE_SRC}/*.js ${ORVANE_PAGE_SRC}/*.mjs ${ORVANE_PAGE_SRC}/*.cjs)
    add_custom_command(
      OUTPUT ${ORVANE_GENERATED}/page_files.cc
      COMMAND ${CMAKE_COMMAND} -DPAGE_SRC=${ORVANE_PAGE_SRC} -DNPM=${ORVANE_NPM}
              -DEMBED=$<TARGET_FILE:orvane_embed> -DOUT=${ORVANE_GENERATED}/page_files.cc
              -P ${CMAKE_CURRENT_LIST_FILE}
      DEPENDS orvane_embed ${_orvane_page_inputs} ${_orvane_page_top} ${CMAKE_CURRENT_LIST_FILE}
      COMMENT "Building the page (npm run build) and embedding frontend/dist"
      USES_TERMINAL VERBATIM)
  else()
    set(_orvane_placeholder ${ORVANE_GENERATED}/placeholder)
    file(CONFIGURE OUTPUT ${_orvane_placeholder}/index.html @ONLY CONTENT [=[<!doctype html>
<html lang="en">
  <head>
    <meta charset="UTF-8" />
    <meta name="viewport" content="width=device-width, initial-scale=1.0" />
    <title>Orvane Brimlow</title>
  </head>
  <body style="font-family: sans-serif; margin: 2rem">
    <h1>Orvane Brimlow</h1>
    <p>This build carries no page: build it with npm in frontend/ and rebuild the program.</p>
    <ul id="root"></ul>
    <script>
      window.go.main.App.GetDrives().then((drives) => {
        for (const d of drives || []) {
          const li = document.createElement("li");
          li.textContent = d.name + " (" + d.path + ")";
          document.getElementById("root").append(li);
        }
      });
    </script>
  </body>
</html>
]=])
    add_custom_command(
      OUTPUT ${ORVANE_GENERATED}/page_files.cc
      COMMAND orvane_embed --out ${ORVANE_GENERATED}/page_files.cc
              --function EmbeddedPageFiles --dir ${_orvane_placeholder}
      DEPENDS orvane_embed ${_orvane_placeholder}/index.html
      COMMENT "Embedding the placeholder page" VERBATIM)
  endif()

  add_custom_command(
    OUTPUT ${ORVANE_GENERATED}/app_icon.cc
    COMMAND orvane_embed --out ${ORVANE_GENERATED}/app_icon.cc --function EmbeddedAppIcon
            --file ${CMAKE_CURRENT_SOURCE_DIR}/assets/icon.png
    DEPENDS orvane_embed ${CMAKE_CURRENT_SOURCE_DIR}/assets/icon.png
    COMMENT "Embedding the application icon" VERBATIM)

  # The programs and the tests link this; the core library does not depend on it, so the scan
  # engine's tests never wait for the page's build.
  add_library(orvane_embedded STATIC
              ${ORVANE_GENERATED}/page_files.cc ${ORVANE_GENERATED}/app_icon.cc)
  target_include_directories(orvane_embedded PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
  return()
endif()

# ---- script mode: the build step that makes page_files.cc from the page's sources ----
if(NOT EXISTS ${PAGE_SRC}/node_modules)
  message(FATAL_ERROR "frontend/node_modules is missing: run scripts/setup (it runs npm ci)")
endif()
# build/ and build-asan/ share frontend/dist: one page build at a time, and each embeds the
# output of its own run.
file(LOCK ${PAGE_SRC}/node_modules/.orvane-page-build.lock GUARD PROCESS TIMEOUT 1200)
execute_process(COMMAND ${NPM} run build WORKING_DIRECTORY ${PAGE_SRC} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "the page's build failed (npm run build in frontend/)")
endif()
execute_process(COMMAND ${EMBED} --out ${OUT} --function EmbeddedPageFiles --dir ${PAGE_SRC}/dist
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "embedding frontend/dist failed")
endif()
