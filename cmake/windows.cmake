# The Windows build: one static quilmor.exe from the same sources as on
# POSIX, with the Windows console device, the file-system table on Win32,
# and the few pieces each platform has of its own; the console's probe and
# the unit tests that need no POSIX, run under wine.
# One .exe: no libstdc++, libgcc or libssp (the stack protector) DLLs beside it.
add_link_options(-static -fstack-protector-strong)

set(QUILMOR_WINDOWS_SOURCES
  src/console/windows_keys.cpp
  src/console/windows/locale_codeset.cpp
  src/console/windows/console_device.cpp
  src/console/windows/console_events.cpp
  src/console/windows/socket_line.cpp
  src/console/windows/console_text.cpp
  src/os/windows/file_system.cpp
  src/os/windows/file_attributes.cpp
  src/os/windows/relative_names.cpp
  src/os/windows/owners.cpp
  src/os/windows/users.cpp
  src/os/windows/path_names.cpp
  src/os/windows/state_home.cpp
  src/os/windows/wide_text.cpp
  src/os/windows/program_arguments.cpp
  src/os/windows/standard_streams.cpp
  src/os/windows/system_words.cpp
  src/os/windows/iconv.cpp
  src/os/windows/file_holders.cpp
  src/os/windows/stack_guard.cpp
  src/os/windows/processes.cpp
)
# It sets the guard the protected code checks.
set_source_files_properties(src/os/windows/stack_guard.cpp PROPERTIES COMPILE_OPTIONS -fno-stack-protector)
add_library(quilmor_core STATIC ${QUILMOR_CORE_SOURCES} ${QUILMOR_WINDOWS_SOURCES})
# iconv's and mman's names, which Windows' C library lacks, from our own.
target_include_directories(quilmor_core PUBLIC src src/os/windows/include)
# Winsock is a door's alone: loaded at the first socket call, not at every
# start, through a delay-load import library made from mingw-w64's own.
execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libws2_32.a
                OUTPUT_VARIABLE QUILMOR_WS2_IMPORT OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_NM} ${QUILMOR_WS2_IMPORT} OUTPUT_VARIABLE QUILMOR_WS2_SYMBOLS)
string(REGEX MATCHALL " I __imp_[A-Za-z0-9_]+" QUILMOR_WS2_NAMES "${QUILMOR_WS2_SYMBOLS}")
list(TRANSFORM QUILMOR_WS2_NAMES REPLACE " I __imp_" "")
list(REMOVE_DUPLICATES QUILMOR_WS2_NAMES)
list(JOIN QUILMOR_WS2_NAMES "\n" QUILMOR_WS2_EXPORTS)
file(WRITE ${CMAKE_BINARY_DIR}/ws2_32.def "LIBRARY ws2_32.dll\nEXPORTS\n${QUILMOR_WS2_EXPORTS}\n")
find_program(QUILMOR_DLLTOOL NAMES x86_64-w64-mingw32-dlltool REQUIRED)
execute_process(COMMAND ${QUILMOR_DLLTOOL} --input-def ${CMAKE_BINARY_DIR}/ws2_32.def
                        --dllname ws2_32.dll --output-delaylib ${CMAKE_BINARY_DIR}/libws2_32_delay.a
                COMMAND_ERROR_IS_FATAL ANY)
target_link_libraries(quilmor_core PUBLIC advapi32 ntdll ${CMAKE_BINARY_DIR}/libws2_32_delay.a)

add_library(quilmor_commands STATIC ${QUILMOR_COMMANDS_SOURCES})
target_link_libraries(quilmor_commands PUBLIC quilmor_core)
# gettext's PO library, built for Windows by tools/gettextpo-windows and
# linked in; without it, opened at run time as libgettextpo-0.dll, with the
# system's header for its declarations.
set(QUILMOR_GETTEXTPO_WINDOWS "" CACHE PATH "libgettextpo built for Windows (include/, lib/)")
if(QUILMOR_GETTEXTPO_WINDOWS)
  target_include_directories(quilmor_commands SYSTEM PRIVATE ${QUILMOR_GETTEXTPO_WINDOWS}/include)
  target_compile_definitions(quilmor_commands PRIVATE QUILMOR_STATIC_GETTEXTPO=1)
  target_link_libraries(quilmor_commands PUBLIC ${QUILMOR_GETTEXTPO_WINDOWS}/lib/libgettextpo.a)
else()
  find_file(GETTEXTPO_HEADER gettext-po.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  configure_file(${GETTEXTPO_HEADER} ${CMAKE_BINARY_DIR}/gettext/gettext-po.h COPYONLY)
  target_include_directories(quilmor_commands SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/gettext)
endif()

# The manifest (UTF-8 as the "ANSI" code page, long paths), the icon and the
# version; no time stamp in the file, so that two builds give one exe.
enable_language(RC)
set(QUILMOR_RC_DIR ${PROJECT_SOURCE_DIR}/src/shell/windows)
configure_file(src/shell/windows/quilmor.rc.in ${CMAKE_BINARY_DIR}/quilmor.rc @ONLY)
add_executable(quilmor src/shell/main.cpp ${CMAKE_BINARY_DIR}/quilmor.rc)
target_link_libraries(quilmor PRIVATE quilmor_core quilmor_commands)
target_link_options(quilmor PRIVATE -Wl,--no-insert-timestamp)

# What a sysop unpacks: the program, the Windows user's guide as its
# README, the manual's Windows edition as plain text, never hyphenated (a
# command split at a line's end cannot be copied), and the licence.
find_program(GROFF groff REQUIRED)
find_program(ZIP zip REQUIRED)
set(QUILMOR_ZIP ${CMAKE_BINARY_DIR}/quilmor-${PROJECT_VERSION}-windows-x86_64.zip)
add_custom_command(
  OUTPUT ${QUILMOR_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf zip ${QUILMOR_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory zip/quilmor
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quilmor> zip/quilmor/quilmor.exe
  # Windows text for Notepad: CR LF, UTF-8 with a byte-order mark.
  COMMAND sh -c "${GROFF} -man -rW1 -rHY=0 -Tutf8 -P-cbou ${PROJECT_SOURCE_DIR}/doc/quilmor.1 > zip/quilmor.txt"
  COMMAND ${PROJECT_SOURCE_DIR}/tools/windows-text ${PROJECT_SOURCE_DIR}/doc/windows.md zip/quilmor/README.md
  COMMAND ${PROJECT_SOURCE_DIR}/tools/windows-text ${PROJECT_SOURCE_DIR}/LICENSE zip/quilmor/LICENSE.txt
  COMMAND ${PROJECT_SOURCE_DIR}/tools/windows-text zip/quilmor.txt zip/quilmor/quilmor.txt
  COMMAND sh -c "cd zip && ${ZIP} -qX -r ${QUILMOR_ZIP} quilmor"
  DEPENDS quilmor doc/windows.md LICENSE doc/quilmor.1 tools/windows-text
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${QUILMOR_ZIP})

add_executable(console_probe tests/windows/console_probe.cpp)
target_link_libraries(console_probe PRIVATE quilmor_core)
add_executable(hold_file tests/windows/hold_file.cpp)
target_link_options(hold_file PRIVATE -municode)
# The program's own main under another name, beside a board of its own.
add_executable(door_loopback tests/windows/door_loopback.cpp tests/windows/program_main.cpp)
target_link_libraries(door_loopback PRIVATE quilmor_core quilmor_commands)
target_link_options(door_loopback PRIVATE -municode -Wl,--wrap=_exit)

if(QUILMOR_TESTS)
  # GoogleTest from Debian's source package, built for the target.
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Every unit test that tests no POSIX call of its own.
  add_executable(windows_unit_tests
    tests/key_decoder_test.cpp
    tests/telnet_filter_test.cpp
    tests/renderer_test.cpp
    tests/windows_keys_test.cpp
    tests/catalogue_test.cpp
    tests/line_editor_test.cpp
    tests/editor_screen_test.cpp
    tests/entry_browser_test.cpp
    tests/bbs_terminal_test.cpp
    tests/interchange_test.cpp
    tests/shell_test.cpp
    tests/link_rule_test.cpp
    tests/path_names_test.cpp
    tests/command_line_words_test.cpp
    tests/windows/console_events_test.cpp
    tests/console_test.cpp
    tests/language_file_test.cpp
    tests/line_session_test.cpp
  )
  target_compile_definitions(windows_unit_tests PRIVATE
                             QUILMOR_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  target_link_libraries(windows_unit_tests PRIVATE quilmor_commands quilmor_core gmock gtest
                        gtest_main)
  add_executable(windows_file_table_tests tests/windows/file_system_test.cpp
                                          tests/windows/save_faults_test.cpp)
  target_compile_definitions(windows_file_table_tests PRIVATE
                             QUILMOR_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  target_link_libraries(windows_file_table_tests PRIVATE quilmor_commands quilmor_core gtest
                        gtest_main)
  enable_testing()
  if(QUILMOR_GETTEXTPO_WINDOWS)
    add_test(NAME windows_unit_tests COMMAND windows_unit_tests)
  else()
    # Without gettext's library no PO file is read: those tests wait for it.
    add_test(NAME windows_unit_tests COMMAND windows_unit_tests --gtest_filter=-PoImport.*)
  endif()
  add_test(NAME windows_file_table_tests COMMAND windows_file_table_tests)
endif()
