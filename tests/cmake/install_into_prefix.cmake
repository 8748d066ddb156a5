# `cmake --install` puts the program, its desktop entry, its icon and the
# polkit action under a prefix.
# Run as: cmake -DBUILD_DIR=... -DPREFIX=... -P install_into_prefix.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file bin/vennic share/applications/com.vennic.desktop.desktop
             share/icons/hicolor/512x512/apps/com.vennic.desktop.png
             share/polkit-1/actions/com.vennic.desktop.policy)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
