# The add-in's tests load copies of the add-in library with a core of their
# own beside it (fakeolx), and start a browser host (emulatedbrowserhost).
# The module-file rules and the settings store are also compiled in, to be
# checked directly.
add_library(fakeolx SHARED ${CMAKE_CURRENT_LIST_DIR}/fakecore/FakeCore.cpp)
target_link_libraries(fakeolx PRIVATE OlPlatform)
ol_no_unique_symbols(fakeolx)
set_target_properties(fakeolx PROPERTIES CXX_VISIBILITY_PRESET hidden)
ol_setup_target(fakeolx NO_PCH)

add_executable(emulatedbrowserhost ${CMAKE_CURRENT_LIST_DIR}/host/EmulatedHost.cpp)
target_link_libraries(emulatedbrowserhost PRIVATE OlTestSupport)
ol_setup_target(emulatedbrowserhost)

target_sources(test_ieaddin PRIVATE ${CMAKE_SOURCE_DIR}/ieaddin/uAddinModule.cpp
                                    ${CMAKE_SOURCE_DIR}/ieaddin/uSettingsStore.cpp)
target_link_libraries(test_ieaddin PRIVATE dl)
add_dependencies(test_ieaddin VkAddin fakeolx emulatedbrowserhost regsvr32 elevreg)
add_dependencies(test_ieaddin_x11 VkAddin fakeolx regsvr32 ol-iexplore)
# The capture into the editor runs a browser window of the host in the test
# program, with the core's module in a folder of its own.
target_sources(test_ieaddin_x11 PRIVATE ${CMAKE_SOURCE_DIR}/hosts/browser/BrowserWindow.cpp
                                        ${CMAKE_SOURCE_DIR}/hosts/browser/ScriptDom.cpp
                                        ${CMAKE_SOURCE_DIR}/hosts/browser/ScriptDialogs.cpp
                                        ${CMAKE_SOURCE_DIR}/hosts/browser/PageLoads.cpp
                                        ${CMAKE_CURRENT_LIST_DIR}/../base/ModuleFolder.cpp)
target_link_libraries(test_ieaddin_x11 PRIVATE Qt6::WebEngineWidgets Qt6::QuickWidgets dl)
add_dependencies(test_ieaddin_x11 olmoduleprobe)
