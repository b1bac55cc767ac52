# What `cmake --install` puts on the system, and the Debian package made of it (scripts/package).
#
#   bin/                          orvane-brimlow, orvane-brimlow-web, orvane-scan (page inside)
#   share/applications/           orvane-brimlow.desktop
#   share/metainfo/               app.orvane.brimlow.metainfo.xml
#   share/icons/hicolor/*/apps/   orvane-brimlow.svg (scalable) and .png at the fixed sizes
#   share/man/man1/               the three manual pages, made from the programs' --help tables
#   share/doc/orvane-brimlow/     copyright and changelog
#
# On macOS the window program is an application bundle instead (the if(APPLE) block below).

if(ORVANE_ONLY_SCAN)
  return()
endif()

include(GNUInstallDirs)
set(_orvane_linux ${CMAKE_CURRENT_SOURCE_DIR}/packaging/linux)
set(_orvane_out ${CMAKE_BINARY_DIR}/install-files)

# Installing builds nothing itself: scripts/build (or scripts/package) builds first, and the
# package is made without building the tests and benchmarks again.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# ---- manual pages: written by orvane_man_pages from the same tables as --help ----
add_executable(orvane_man_pages src/app/man_pages_main.cc)
target_link_libraries(orvane_man_pages PRIVATE orvane_core)
# The date of the release (SOURCE_DATE_EPOCH when set), so a rebuild makes the same pages.
string(TIMESTAMP _orvane_man_date "%Y-%m-%d" UTC)
set(_orvane_man_pages)
foreach(program orvane-brimlow orvane-brimlow-web orvane-scan)
  list(APPEND _orvane_man_pages ${_orvane_out}/man/${program}.1.gz)
endforeach()
find_program(ORVANE_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${_orvane_man_pages}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_orvane_out}/man
  COMMAND orvane_man_pages ${_orvane_out}/man ${_orvane_man_date}
  COMMAND ${ORVANE_GZIP} -9nf ${_orvane_out}/man/orvane-brimlow.1
          ${_orvane_out}/man/orvane-brimlow-web.1 ${_orvane_out}/man/orvane-scan.1
  DEPENDS orvane_man_pages
  COMMENT "Writing the manual pages" VERBATIM)
add_custom_target(orvane_man ALL DEPENDS ${_orvane_man_pages})

# ---- icons: the SVG, and PNGs of it at the sizes desktops ask for ----
set(ORVANE_ICON_SIZES 16 22 24 32 48 64 128 256 512)
find_program(ORVANE_RSVG rsvg-convert)
set(_orvane_icons)
if(ORVANE_RSVG)
  foreach(size ${ORVANE_ICON_SIZES})
    set(_png ${_orvane_out}/icons/${size}x${size}/orvane-brimlow.png)
    add_custom_command(
      OUTPUT ${_png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_orvane_out}/icons/${size}x${size}
      COMMAND ${ORVANE_RSVG} -w ${size} -h ${size} -o ${_png}
              ${CMAKE_CURRENT_SOURCE_DIR}/assets/icon.svg
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/assets/icon.svg VERBATIM)
    list(APPEND _orvane_icons ${_png})
  endforeach()
else()
  message(WARNING "rsvg-convert not found (scripts/setup installs librsvg2-bin): "
                  "only the scalable icon is installed")
endif()
add_custom_target(orvane_icons ALL DEPENDS ${_orvane_icons})

if(APPLE)
  # ---- macOS: Orvane Brimlow.app ----
  #   Orvane Brimlow.app/Contents/Info.plist
  #   Orvane Brimlow.app/Contents/MacOS/Orvane Brimlow        the window program
  #   Orvane Brimlow.app/Contents/Resources/orvane-brimlow.icns
  # orvane-brimlow-web and orvane-scan install to bin/ beside it.
  if(TARGET orvane-brimlow)
    find_program(ORVANE_ICONUTIL iconutil REQUIRED)
    set(_iconset ${_orvane_out}/orvane-brimlow.iconset)
    set(_icns ${_orvane_out}/orvane-brimlow.icns)
    set(_iconset_commands)
    foreach(size 16 32 128 256 512)
      math(EXPR twice "${size} * 2")
      list(APPEND _iconset_commands
           COMMAND sips -z ${size} ${size} ${CMAKE_CURRENT_SOURCE_DIR}/assets/icon.png
                   --out ${_iconset}/icon_${size}x${size}.png
           COMMAND sips -z ${twice} ${twice} ${CMAKE_CURRENT_SOURCE_DIR}/assets/icon.png
                   --out ${_iconset}/icon_${size}x${size}@2x.png)
    endforeach()
    add_custom_command(
      OUTPUT ${_icns}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_iconset}
      ${_iconset_commands}
      COMMAND ${ORVANE_ICONUTIL} -c icns -o ${_icns} ${_iconset}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/assets/icon.png VERBATIM)
    target_sources(orvane-brimlow PRIVATE ${_icns})
    set_source_files_properties(${_icns} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
    set_target_properties(orvane-brimlow PROPERTIES
      MACOSX_BUNDLE TRUE
      OUTPUT_NAME "Orvane Brimlow"
      MACOSX_BUNDLE_INFO_PLIST ${CMAKE_CURRENT_SOURCE_DIR}/packaging/macos/Info.plist.in
      MACOSX_BUNDLE_BUNDLE_NAME "Orvane Brimlow"
      MACOSX_BUNDLE_GUI_IDENTIFIER app.orvane.brimlow
      MACOSX_BUNDLE_BUNDLE_VERSION ${ORVANE_APP_VERSION}
      MACOSX_BUNDLE_SHORT_VERSION_STRING ${ORVANE_APP_VERSION}
      MACOSX_BUNDLE_ICON_FILE orvane-brimlow.icns)
    install(TARGETS orvane-brimlow BUNDLE DESTINATION .)
  endif()
  install(TARGETS orvane-brimlow-web orvane-scan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${_orvane_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  return()
endif()

# ---- Linux and the other freedesktop systems ----
set(_orvane_programs orvane-brimlow-web orvane-scan)
if(TARGET orvane-brimlow)
  list(PREPEND _orvane_programs orvane-brimlow)
endif()
install(TARGETS ${_orvane_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_orvane_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_orvane_linux}/orvane-brimlow.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_orvane_linux}/app.orvane.brimlow.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/assets/icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME orvane-brimlow.svg)
foreach(png ${_orvane_icons})
  get_filename_component(_dir ${png} DIRECTORY)
  get_filename_component(_size ${_dir} NAME)
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}/apps)
endforeach()

# The Debian changelog is kept compressed, as Debian's policy wants.
set(_orvane_changelog ${_orvane_out}/changelog.gz)
add_custom_command(
  OUTPUT ${_orvane_changelog}
  COMMAND ${ORVANE_GZIP} -9nc ${_orvane_linux}/changelog > ${_orvane_changelog}
  DEPENDS ${_orvane_linux}/changelog VERBATIM)
add_custom_target(orvane_changelog ALL DEPENDS ${_orvane_changelog})
install(FILES ${_orvane_linux}/copyright ${_orvane_changelog}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/orvane-brimlow)

# ---- the Debian package (cpack -G DEB, run by scripts/package) ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane-brimlow)
set(CPACK_PACKAGE_VERSION ${ORVANE_APP_VERSION})
set(CPACK_PACKAGE_CONTACT "The Orvane Brimlow developers <maintainers@orvane.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "disk space analyzer with a desktop window and a browser page")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://orvane.app/)
# The libraries the programs link come from dpkg-shlibdeps: libcurl4, libssl3, libzstd1 (kept
# scans), the GTK and WebKitGTK ones.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the shell actions start: gio and gdbus (move to the Trash, show in the file manager) and
# xdg-open (open, and show in a folder where no file manager answers on the bus). The scan and
# the page work without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libglib2.0-bin, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description under the summary; CPack indents its lines and marks the blank one
# as dpkg wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Orvane Brimlow lists the machine's volumes with their capacity and use, scans
one of them and lets you browse its folders by size, with each entry's share
of its folder, its item count and its modification date, and a treemap of the
largest folders. From any entry you can open it, show it in the file manager,
copy its path or move it to the Trash.

The package holds the desktop window (orvane-brimlow), the same page served
to a browser on 127.0.0.1 (orvane-brimlow-web) and a command-line scanner
(orvane-scan) that writes ncdu's JSON export format.")
include(CPack)
