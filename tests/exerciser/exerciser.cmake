# The user-interface exerciser: the editor window driven by seeded random
# input, under AddressSanitizer and UBSan. As in the page's sanitizer test,
# the page's, the window's and the annotations' units are compiled into the
# program with the sanitizers, so their copies take precedence over the
# library's; the rest of the core comes from the library.
file(GLOB OL_EXERCISER_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/*.h)
file(GLOB OL_EXERCISER_UNITS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/editor/*.cpp ${CMAKE_SOURCE_DIR}/editor/*.h
     ${CMAKE_SOURCE_DIR}/annotation/*.cpp ${CMAKE_SOURCE_DIR}/annotation/*.h)
ol_sanitized_test(test_exerciser address,undefined TESTS ${OL_EXERCISER_SOURCES} UNITS ${OL_EXERCISER_UNITS})
# Undefined behaviour ends the run like a memory error does.
target_compile_options(test_exerciser PRIVATE -fno-sanitize-recover=undefined)
add_test(NAME UiExerciserUnderSanitizers COMMAND test_exerciser)
set_tests_properties(UiExerciserUnderSanitizers PROPERTIES LABELS unit TIMEOUT 600
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_odr_violation=0;UBSAN_OPTIONS=print_stacktrace=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/editor/lsan.supp:print_suppressions=0")
