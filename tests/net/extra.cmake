# The transport tests use the program-level fixture of the core tests (a
# module folder of their own, so settings files lie in a temporary folder).
target_sources(test_net PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../base/ModuleFolder.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/../app/CoreFixture.cpp)
add_dependencies(test_net olmoduleprobe)
# The updater tests make zip archives with minizip, raw entries with zlib.
target_link_libraries(test_net PRIVATE dl PkgConfig::MINIZIP PkgConfig::ZLIB)
# The Secret Service tests run once more inside a D-Bus session of their own
# with gnome-keyring's secrets component, unlocked from standard input.
add_test(NAME net.SecretServiceKeyring
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-with-keyring.sh $<TARGET_FILE:test_net> --gtest_filter=SecretService*)
set_tests_properties(net.SecretServiceKeyring PROPERTIES LABELS unit TIMEOUT 120)
