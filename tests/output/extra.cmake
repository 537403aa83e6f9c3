# The output tests keep their settings files in a module folder of their own
# and share the program-level fixture.
target_sources(test_output PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../core/CoreFixture.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../core/ModuleFolder.cpp)
add_dependencies(test_output olmoduleprobe)
target_link_libraries(test_output PRIVATE dl)
