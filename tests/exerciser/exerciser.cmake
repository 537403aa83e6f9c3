# The user-interface exerciser: the editor window driven by seeded random
# input, under AddressSanitizer and UBSan. As in the page's sanitizer test,
# the page's, the window's and the annotations' units are compiled into the
# program with the sanitizers, so their copies take precedence over the
# library's; the rest of the core comes from the library.
set(OL_EXERCISER_DIR ${CMAKE_CURRENT_LIST_DIR})
set(OL_EXERCISER_SANITIZERS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
# The exerciser's own code (all but its tests), shared with the mutants below.
set(OL_EXERCISER_OWN
  ${OL_EXERCISER_DIR}/Exerciser.cpp ${OL_EXERCISER_DIR}/Exerciser.h ${OL_EXERCISER_DIR}/RunnerImpl.h
  ${OL_EXERCISER_DIR}/ExerciserPlans.cpp ${OL_EXERCISER_DIR}/ExerciserSend.cpp
  ${OL_EXERCISER_DIR}/ExerciserText.cpp ${OL_EXERCISER_DIR}/MenuWatcher.cpp ${OL_EXERCISER_DIR}/Watchdog.cpp
  ${OL_EXERCISER_DIR}/ExerciserMain.cpp ${OL_EXERCISER_DIR}/ExerciserWorld.cpp
  ${OL_EXERCISER_DIR}/Expectations.cpp ${OL_EXERCISER_DIR}/Expectations.h
  ${OL_EXERCISER_DIR}/PageWatch.cpp ${OL_EXERCISER_DIR}/PageWatch.h
  ${OL_EXERCISER_DIR}/Shrink.cpp ${OL_EXERCISER_DIR}/Shrink.h
  ${OL_EXERCISER_DIR}/WindowInput.cpp ${OL_EXERCISER_DIR}/WindowInput.h)
add_library(ol_exerciser_own OBJECT ${OL_EXERCISER_OWN})
ol_setup_target(ol_exerciser_own NO_PCH)
ol_test_printers(ol_exerciser_own)
target_compile_options(ol_exerciser_own PRIVATE ${OL_EXERCISER_SANITIZERS})
target_link_libraries(ol_exerciser_own PRIVATE OlTestSupport)

file(GLOB OL_EXERCISER_UNITS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/editor/*.cpp ${CMAKE_SOURCE_DIR}/editor/*.h
     ${CMAKE_SOURCE_DIR}/annotation/*.cpp ${CMAKE_SOURCE_DIR}/annotation/*.h)
ol_sanitized_test(test_exerciser address,undefined
  TESTS ${OL_EXERCISER_DIR}/ExerciserTest.cpp ${OL_EXERCISER_DIR}/RegressionTest.cpp $<TARGET_OBJECTS:ol_exerciser_own>
  UNITS ${OL_EXERCISER_UNITS})
# Undefined behaviour ends the run like a memory error does.
target_compile_options(test_exerciser PRIVATE -fno-sanitize-recover=undefined)
set(OL_EXERCISER_ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_odr_violation=0;UBSAN_OPTIONS=print_stacktrace=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/editor/lsan.supp:print_suppressions=0")
add_test(NAME UiExerciserUnderSanitizers COMMAND test_exerciser)
set_tests_properties(UiExerciserUnderSanitizers PROPERTIES LABELS unit TIMEOUT 600
  ENVIRONMENT "${OL_EXERCISER_ENVIRONMENT}")

# The same exerciser without the sanitizers, for long runs at full speed:
# the whole core comes from the library as the program has it.
add_executable(test_exerciser_plain ${OL_EXERCISER_OWN} ${OL_EXERCISER_DIR}/ExerciserTest.cpp
  ${OL_EXERCISER_DIR}/RegressionTest.cpp ${CMAKE_SOURCE_DIR}/tests/base/ModuleFolder.cpp)
set_target_properties(test_exerciser_plain PROPERTIES AUTOMOC ON)
ol_setup_target(test_exerciser_plain NO_PCH)
ol_test_printers(test_exerciser_plain)
target_link_libraries(test_exerciser_plain PRIVATE OlTestSupport dl)
add_dependencies(test_exerciser_plain olmoduleprobe)

# Mutants: the exerciser with one fault planted in the product's code, to
# show that its checks catch it. A fault is a patch of a few units
# (faults/NAME.patch); their patched copies are made in the build tree and
# compiled into test_exerciser_fault_NAME, over the library's own as above,
# with nothing else of the product. tests/exerciser/prove-checks builds and
# runs each one; only the fault the tests run is built with the tree.
set(OL_EXERCISER_TESTED_FAULT undone-deletion-on-top)
file(GLOB OL_EXERCISER_FAULTS CONFIGURE_DEPENDS ${OL_EXERCISER_DIR}/faults/*.patch)
foreach(patch IN LISTS OL_EXERCISER_FAULTS)
  get_filename_component(fault ${patch} NAME_WE)
  set(planted ${CMAKE_BINARY_DIR}/exerciser-faults/${fault})
  file(STRINGS ${patch} touched REGEX "^\\+\\+\\+ b/")
  set(copies)
  set(originals)
  set(copying)
  foreach(line IN LISTS touched)
    string(REGEX REPLACE "^\\+\\+\\+ b/([^\t ]+).*$" "\\1" unit "${line}")
    get_filename_component(folder ${planted}/${unit} DIRECTORY)
    list(APPEND copies ${planted}/${unit})
    list(APPEND originals ${CMAKE_SOURCE_DIR}/${unit})
    list(APPEND copying COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
         COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${unit} ${planted}/${unit})
  endforeach()
  add_custom_command(OUTPUT ${copies}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${planted}
    ${copying}
    COMMAND patch --quiet --forward -p1 -d ${planted} -i ${patch}
    DEPENDS ${patch} ${originals}
    COMMENT "Planting the fault ${fault}"
    VERBATIM)
  ol_sanitized_test(test_exerciser_fault_${fault} address,undefined TESTS $<TARGET_OBJECTS:ol_exerciser_own>
    UNITS ${copies})
  target_compile_options(test_exerciser_fault_${fault} PRIVATE -fno-sanitize-recover=undefined)
  if(NOT fault STREQUAL OL_EXERCISER_TESTED_FAULT)
    set_target_properties(test_exerciser_fault_${fault} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endforeach()
add_test(NAME UiExerciserCatchesAPlantedFault
  COMMAND ${OL_EXERCISER_DIR}/prove-checks --build ${CMAKE_BINARY_DIR} --no-build ${OL_EXERCISER_TESTED_FAULT})
set_tests_properties(UiExerciserCatchesAPlantedFault PROPERTIES LABELS unit TIMEOUT 600)
