# The upload tests keep their settings files in a module folder of their
# own, and the short-link tests use the transport tests' servers and
# certificates.
target_sources(test_upload PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../base/ModuleFolder.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/../app/CoreFixture.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/../net/NetFixture.cpp)
add_dependencies(test_upload olmoduleprobe)
target_link_libraries(test_upload PRIVATE dl)
# The keyring tests run once more inside a D-Bus session of their own, where
# the test starts a Secret Service that keeps the program waiting.
add_test(NAME upload.StalledKeyring
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-in-dbus-session.sh $<TARGET_FILE:test_upload>
                 --gtest_filter=KeyringNotes.AKeyringThatKeepsTheProgramWaiting*)
set_tests_properties(upload.StalledKeyring PROPERTIES LABELS unit TIMEOUT 180)
# The upload on an X server shares the upload fixture.
if(TARGET test_upload_x11)
  target_sources(test_upload_x11 PRIVATE ${CMAKE_CURRENT_LIST_DIR}/UploadFixture.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/../base/ModuleFolder.cpp ${CMAKE_CURRENT_LIST_DIR}/../app/CoreFixture.cpp)
  add_dependencies(test_upload_x11 olmoduleprobe)
  target_link_libraries(test_upload_x11 PRIVATE dl)
endif()
