# Files installed beside the program for the desktop: the polkit action
# used to reset a forgotten PIN with the user's own password.
include(GNUInstallDirs)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/com.vennic.desktop.policy
        DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
