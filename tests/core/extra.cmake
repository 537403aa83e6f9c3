# A small library that stands in for the core's own module file: tests copy
# it into a temporary folder and take its load address as the module handle.
add_library(olmoduleprobe SHARED ${CMAKE_CURRENT_LIST_DIR}/probe/ModuleProbe.cpp)
add_dependencies(test_core olmoduleprobe)
target_link_libraries(test_core PRIVATE dl PkgConfig::ZLIB)
# The program tests on the X server share the program fixture.
if(TARGET test_core_x11)
  target_sources(test_core_x11 PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CoreFixture.cpp ${CMAKE_CURRENT_LIST_DIR}/ModuleFolder.cpp)
  add_dependencies(test_core_x11 olmoduleprobe)
  target_link_libraries(test_core_x11 PRIVATE dl PkgConfig::PNG)
endif()
