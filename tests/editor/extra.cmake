# The page tests keep their settings file in a module folder of their own,
# as the program-level tests do.
target_sources(test_editor PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../base/ModuleFolder.cpp)
add_dependencies(test_editor olmoduleprobe)
# The file tests walk PNG chunks with zlib's CRC and inflate.
target_link_libraries(test_editor PRIVATE dl PkgConfig::ZLIB)
if(TARGET test_editor_x11)
  target_sources(test_editor_x11 PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../base/ModuleFolder.cpp)
  add_dependencies(test_editor_x11 olmoduleprobe)
  target_link_libraries(test_editor_x11 PRIVATE dl)
endif()

# A test program with the named units compiled in under a sanitizer, so that
# the program's own instrumented copies take precedence over the library's
# for its calls; the rest of the core comes from the library as usual. Their
# globals are so defined twice on purpose: where the library is instrumented
# too (the whole tree built under the sanitizers), AddressSanitizer would
# report each as a second definition, so its tests run without that check.
function(ol_sanitized_test name sanitizer)
  cmake_parse_arguments(ARG "" "" "TESTS;UNITS" ${ARGN})
  add_executable(${name} ${ARG_TESTS} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../base/ModuleFolder.cpp ${ARG_UNITS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  ol_setup_target(${name} NO_PCH)
  ol_test_printers(${name})
  target_compile_options(${name} PRIVATE -fsanitize=${sanitizer} -fno-omit-frame-pointer)
  target_link_options(${name} PRIVATE -fsanitize=${sanitizer})
  target_link_libraries(${name} PRIVATE OlTestSupport dl)
  add_dependencies(${name} olmoduleprobe)
endfunction()

# The undo fuzz test, the random runs of the page's commands and the keys
# typed while an annotation is dragged once more under AddressSanitizer: the
# page's and the annotations' code is compiled into the program with the
# sanitizer, so a record that outlives the annotation it names, a double
# free or a leak of what the records own fails the run.
file(GLOB OL_ASAN_UNITS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/editor/*.cpp ${CMAKE_SOURCE_DIR}/editor/*.h
     ${CMAKE_SOURCE_DIR}/annotation/*.cpp ${CMAKE_SOURCE_DIR}/annotation/*.h)
ol_sanitized_test(test_editor_asan address
  TESTS ${CMAKE_CURRENT_LIST_DIR}/PageUndoFuzzTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PageCommandHistoryTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PageDragKeysTest.cpp
  UNITS ${OL_ASAN_UNITS})
add_test(NAME EditorUndoFuzzUnderAddressSanitizer COMMAND test_editor_asan)
set_tests_properties(EditorUndoFuzzUnderAddressSanitizer PROPERTIES LABELS unit TIMEOUT 600
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_odr_violation=0;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0")

# The editor window's tests (thumbnail jobs among them) under ThreadSanitizer,
# in a build tree of its own (cmake -DOL_TSAN=ON): the editor's units are
# compiled into the program with the sanitizer, so a worker and the
# user-interface thread touching a job's memory without the hand-over
# between them fails the run. Qt and the rest of the core are not
# instrumented; races inside them go unseen.
option(OL_TSAN "Build the editor window's tests under ThreadSanitizer" OFF)
if(OL_TSAN)
  file(GLOB OL_TSAN_UNITS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/editor/*.cpp ${CMAKE_SOURCE_DIR}/editor/*.h)
  ol_sanitized_test(test_editor_tsan thread TESTS ${CMAKE_CURRENT_LIST_DIR}/MainEditorTest.cpp UNITS ${OL_TSAN_UNITS})
  add_test(NAME EditorWindowUnderThreadSanitizer COMMAND test_editor_tsan)
  set_tests_properties(EditorWindowUnderThreadSanitizer PROPERTIES LABELS tsan TIMEOUT 900
    ENVIRONMENT "TSAN_OPTIONS=halt_on_error=0:second_deadlock_stack=1")
endif()
