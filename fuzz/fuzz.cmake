# Fuzz targets for the parsers of hostile input (scripts/build fuzz, clang only): libFuzzer with
# AddressSanitizer and UndefinedBehaviorSanitizer. Only the code the parsers need is built.
orvane_sources(FUZZ_SOURCES src/base src/platform src/scan)
list(APPEND FUZZ_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/src/system/mountinfo.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/src/system/volumes.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/src/update/manifest.cc
  ${CMAKE_CURRENT_SOURCE_DIR}/src/bridge/http_parse.cc)
add_library(orvane_fuzz_core STATIC ${FUZZ_SOURCES})
target_include_directories(orvane_fuzz_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(orvane_fuzz_core PUBLIC Threads::Threads nlohmann_json::nlohmann_json)
set(_fuzz_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_compile_options(orvane_fuzz_core PUBLIC -fsanitize=fuzzer-no-link ${_fuzz_sanitizers})
target_link_options(orvane_fuzz_core PUBLIC ${_fuzz_sanitizers})

file(GLOB FUZZ_MAINS CONFIGURE_DEPENDS fuzz/*_fuzz.cc)
foreach(src ${FUZZ_MAINS})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE orvane_fuzz_core)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endforeach()
