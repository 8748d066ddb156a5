# Files installed beside the program (gui.cmake installs the program): the
# desktop entry, its icon, and the polkit action used to reset a forgotten
# PIN with the user's own password.
include(GNUInstallDirs)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/com.vennic.desktop.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/icons/icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/512x512/apps RENAME com.vennic.desktop.png)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/com.vennic.desktop.policy
        DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
