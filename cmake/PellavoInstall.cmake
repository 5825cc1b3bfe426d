# Installing Pellavo as a Linux program: `cmake --install build --prefix DIR` gives
#   DIR/bin/Pellavo                                 the viewer (finds VrellZipLib through $ORIGIN/../lib)
#   DIR/bin/pellavo-svg-render                      the SVG decoder's render helper, found beside the viewer
#   DIR/bin/PellavoEditor                           the editor (shares the viewer's Language folder)
#   DIR/lib/libVrellZipLib.so, DIR/include/vrellzip.h  the archive library and its C header
#   DIR/lib/libPellavoShell.so, DIR/include/pellavoshell.h  the thumbnail plug-in and its C header
#   DIR/bin/pellavo-thumbnailer                     its freedesktop thumbnailer host (finds it through $ORIGIN/../lib)
#   DIR/bin/pellavo-open                            the file managers' open command, beside the viewer
#   DIR/share/pellavo/Language/*.ini                the language files (the program folder of an install)
#   DIR/share/pellavo/icons/*                       the interface icons
#   DIR/share/pellavo/License.txt, licenses/THIRD-PARTY-NOTICES-FULL.txt  the licence and the
#                                                   libraries' notices the about box shows
#   DIR/share/applications/pellavo.desktop          the desktop entry, MIME types from the extension table
#   DIR/share/icons/hicolor/scalable/apps/pellavo.svg  its icon
# The benchmarks and developer tools of bench/ and the build tools are never installed.
include(GNUInstallDirs)

# The program folder rule (platform/folders) looks for share/pellavo beside bin/, so these
# two places are fixed; the library folder follows the platform's convention.
set(PELLAVO_INSTALL_BINDIR bin)
set(PELLAVO_INSTALL_PROGRAMDIR share/pellavo)

# The two programs that find libraries through their search path keep one path in the build
# tree and installed. A path rewritten at install would be padded in the build tree with empty
# entries, which the loader reads as the working folder: a program started there would load a
# library of a needed name from wherever it was run.
set_target_properties(Pellavo PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}" BUILD_WITH_INSTALL_RPATH ON)
install(TARGETS Pellavo RUNTIME DESTINATION ${PELLAVO_INSTALL_BINDIR})
install(TARGETS pellavo_svg_render_helper RUNTIME DESTINATION ${PELLAVO_INSTALL_BINDIR})
install(TARGETS PellavoEditor RUNTIME DESTINATION ${PELLAVO_INSTALL_BINDIR})
install(TARGETS VrellZipLib LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/archive/include/vrellzip.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The plug-in loads VrellZipLib from its own folder, so both go to the same library folder.
install(TARGETS PellavoShell LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/shell/include/pellavoshell.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The host needs the plug-in library: beside it in the build tree, in the library folder installed.
set_target_properties(pellavo-thumbnailer PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}:$ORIGIN"
  BUILD_WITH_INSTALL_RPATH ON)
install(TARGETS pellavo-thumbnailer pellavo-open RUNTIME DESTINATION ${PELLAVO_INSTALL_BINDIR})

file(GLOB PELLAVO_INSTALL_LANGUAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/Language/*.ini)
install(FILES ${PELLAVO_INSTALL_LANGUAGE_FILES} DESTINATION ${PELLAVO_INSTALL_PROGRAMDIR}/Language)
file(GLOB PELLAVO_INSTALL_ICON_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/icons/ui/*)
install(FILES ${PELLAVO_INSTALL_ICON_FILES} DESTINATION ${PELLAVO_INSTALL_PROGRAMDIR}/icons)

install(FILES ${CMAKE_SOURCE_DIR}/resources/License.txt DESTINATION ${PELLAVO_INSTALL_PROGRAMDIR})
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/licenses/THIRD-PARTY-NOTICES-FULL.txt
        DESTINATION ${PELLAVO_INSTALL_PROGRAMDIR}/licenses)

install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/pellavo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The desktop entry names the installed program by its absolute path, known only when the
# install runs (`--prefix` may change it), so it is written then.
install(CODE "
  set(PELLAVO_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/resources/desktop/pellavo.desktop.in\")
  set(PELLAVO_MIME_TYPES_FILE \"${PELLAVO_MIME_TYPES_FILE}\")
  set(PELLAVO_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${PELLAVO_INSTALL_BINDIR}/Pellavo\")
  set(PELLAVO_DESKTOP_OUTPUT \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/pellavo.desktop\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/desktop_entry.cmake\")
")
