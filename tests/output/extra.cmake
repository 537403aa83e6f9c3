# The output tests run the program object in a module folder of their own,
# as the program-level tests do, and read archives back with minizip.
target_sources(test_output PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../app/CoreFixture.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../base/ModuleFolder.cpp)
add_dependencies(test_output olmoduleprobe)
target_link_libraries(test_output PRIVATE dl PkgConfig::MINIZIP)
