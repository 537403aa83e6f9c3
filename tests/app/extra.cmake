target_sources(test_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../base/ModuleFolder.cpp)
add_dependencies(test_app olmoduleprobe)
target_link_libraries(test_app PRIVATE dl PkgConfig::ZLIB)
# The program tests on the X server share the program fixture.
if(TARGET test_app_x11)
  target_sources(test_app_x11 PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CoreFixture.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/../base/ModuleFolder.cpp)
  add_dependencies(test_app_x11 olmoduleprobe)
  target_link_libraries(test_app_x11 PRIVATE dl PkgConfig::PNG)
endif()
# A host that frees the core and runs on (CoreUnloadTest runs it).
add_executable(ol-unloadhost ${CMAKE_CURRENT_LIST_DIR}/unloadhost/main.cpp)
target_link_libraries(ol-unloadhost PRIVATE OlPlatform Qt6::Widgets dl)
ol_setup_target(ol-unloadhost)
add_dependencies(test_app ol-unloadhost)
