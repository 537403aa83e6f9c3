# The upload tests keep their settings files in a module folder of their
# own, and the short-link tests use the transport tests' servers and
# certificates.
target_sources(test_upload PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../core/ModuleFolder.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/../core/CoreFixture.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/../net/NetFixture.cpp)
add_dependencies(test_upload olmoduleprobe)
target_link_libraries(test_upload PRIVATE dl)
