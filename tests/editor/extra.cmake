# The page tests keep their settings file in a module folder of their own,
# as the program-level tests do.
target_sources(test_editor PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../core/ModuleFolder.cpp)
add_dependencies(test_editor olmoduleprobe)
target_link_libraries(test_editor PRIVATE dl)
