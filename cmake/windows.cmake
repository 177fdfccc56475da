# The Windows build, so far: the console and the Windows console device, a
# probe of the device that the tests run under wine, the unit tests of the
# console's pure parts, and the file-system table on Win32 with its tests.
# The editor follows once the file layer above the table builds here.
# One .exe: no libstdc++, libgcc or libssp (the stack protector) DLLs beside it.
add_link_options(-static -fstack-protector-strong)

add_library(quilmor_console STATIC
  src/base/text.cpp
  src/console/cp437.cpp
  src/console/text_console.cpp
  src/console/screen_slots.cpp
  src/console/key_decoder.cpp
  src/console/telnet_filter.cpp
  src/console/windows_keys.cpp
  src/console/line_watch.cpp
  src/console/renderer.cpp
  src/console/terminal_profile.cpp
  src/console/memory_device.cpp
  src/console/windows/locale_codeset.cpp
  src/console/windows/console_device.cpp
)
target_include_directories(quilmor_console PUBLIC src)

add_library(quilmor_file_table STATIC src/os/windows/file_system.cpp)
target_include_directories(quilmor_file_table PUBLIC src)

add_executable(console_probe tests/windows/console_probe.cpp)
target_link_libraries(console_probe PRIVATE quilmor_console)

if(QUILMOR_TESTS)
  # GoogleTest from Debian's source package, built for the target.
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  add_executable(windows_unit_tests
    tests/key_decoder_test.cpp
    tests/telnet_filter_test.cpp
    tests/renderer_test.cpp
    tests/windows_keys_test.cpp
  )
  target_link_libraries(windows_unit_tests PRIVATE quilmor_console gtest gtest_main)
  add_executable(windows_file_table_tests tests/windows/file_system_test.cpp)
  target_link_libraries(windows_file_table_tests PRIVATE quilmor_file_table gtest gtest_main)
  enable_testing()
  add_test(NAME windows_unit_tests COMMAND windows_unit_tests)
  add_test(NAME windows_file_table_tests COMMAND windows_file_table_tests)
endif()
