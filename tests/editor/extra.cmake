# The editor's tests keep the core's settings files in a temporary folder, as
# the core's tests do.
target_sources(test_editor PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../core/ModuleFolder.cpp)
target_link_libraries(test_editor PRIVATE dl)
add_dependencies(test_editor olmoduleprobe)
