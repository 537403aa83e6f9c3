# The output tests run the program object in a module folder of their own,
# as the program-level tests do, and read archives back with minizip.
target_sources(test_output PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../app/CoreFixture.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../base/ModuleFolder.cpp)
add_dependencies(test_output olmoduleprobe)
target_link_libraries(test_output PRIVATE dl PkgConfig::MINIZIP)
# The output on an X server shares the output fixture.
if(TARGET test_output_x11)
  target_sources(test_output_x11 PRIVATE ${CMAKE_CURRENT_LIST_DIR}/OutputFixture.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/../app/CoreFixture.cpp ${CMAKE_CURRENT_LIST_DIR}/../base/ModuleFolder.cpp)
  add_dependencies(test_output_x11 olmoduleprobe)
  target_link_libraries(test_output_x11 PRIVATE dl PkgConfig::MINIZIP)
endif()
