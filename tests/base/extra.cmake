# A small library that stands in for the core's own module file: tests copy
# it into a temporary folder (ModuleFolder, the settings fixture every test
# folder shares) and take its load address as the module handle.
add_library(olmoduleprobe SHARED ${CMAKE_CURRENT_LIST_DIR}/probe/ModuleProbe.cpp)
add_dependencies(test_base olmoduleprobe)
target_link_libraries(test_base PRIVATE dl)
