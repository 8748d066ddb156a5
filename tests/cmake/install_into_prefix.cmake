# `cmake --install` puts the program, its desktop entry, its icon, the
# polkit action and the web process's extension under a prefix, and nothing
# outside it.
# Run as: cmake -DBUILD_DIR=... -DPREFIX=... -P install_into_prefix.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_VARIABLE log)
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
file(GLOB_RECURSE extension ${PREFIX}/*/vennic-web-extension.so)
if(NOT extension)
  message(FATAL_ERROR "not installed: the web process's extension")
endif()
string(REGEX MATCHALL "(Installing|Up-to-date): [^\n]*" installed "${log}")
foreach(line IN LISTS installed)
  string(REGEX REPLACE "^[^:]*: " "" path "${line}")
  string(FIND "${path}" "${PREFIX}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "installed outside the prefix: ${path}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
