# What `cmake --install` places besides the binary: the launcher, the icons, the software-centre
# entry, the manual page and the copyright file. The desktop's files are filed under one
# application id, which the program also gives the desktop for its windows.
include(${PROJECT_SOURCE_DIR}/cmake/Identity.cmake)
# The hicolor sizes desktops and software centres look for.
set(ZUMORI_ICON_SIZES 16 22 24 32 48 64 128 256 512)

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP gzip REQUIRED)

set(zumori_data ${PROJECT_SOURCE_DIR}/data)
set(zumori_icon ${zumori_data}/${ZUMORI_APP_ID}.svg)
set(zumori_generated)

# The bitmap icons are rendered from the one drawing at build time, so they never drift from it.
foreach(size IN LISTS ZUMORI_ICON_SIZES)
  set(folder ${PROJECT_BINARY_DIR}/icons/${size}x${size})
  set(png ${folder}/${ZUMORI_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${zumori_icon}
    DEPENDS ${zumori_icon}
    COMMENT "Rendering the ${size}×${size} icon"
    VERBATIM)
  list(APPEND zumori_generated ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The manual page and the catalogue entry carry the version, which is written only in project():
# they are configured into the build tree, and installed and tested from there.
set(zumori_configured_data ${PROJECT_BINARY_DIR}/data)
configure_file(${zumori_data}/zumori.1 ${zumori_configured_data}/zumori.1 @ONLY)
configure_file(${zumori_data}/${ZUMORI_APP_ID}.metainfo.xml ${zumori_configured_data}/${ZUMORI_APP_ID}.metainfo.xml @ONLY)

# Manual pages are installed compressed; -n keeps the archive the same from build to build.
set(zumori_manual ${PROJECT_BINARY_DIR}/man/zumori.1)
add_custom_command(
  OUTPUT ${zumori_manual}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${zumori_configured_data}/zumori.1 ${zumori_manual}
  COMMAND ${GZIP} -9 -n -f ${zumori_manual}
  DEPENDS ${zumori_configured_data}/zumori.1
  VERBATIM)
list(APPEND zumori_generated ${zumori_manual}.gz)

add_custom_target(zumori_desktop_data ALL DEPENDS ${zumori_generated})

install(FILES ${zumori_data}/${ZUMORI_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${zumori_configured_data}/${ZUMORI_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${zumori_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${zumori_manual}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The licence, in the machine-readable form Debian packages carry as /usr/share/doc/zumori/copyright.
install(FILES ${zumori_data}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
