# A small server library for the regsvr32 host to register and unregister.
add_library(regtestlib SHARED ${CMAKE_CURRENT_LIST_DIR}/lib/regtestlib.cpp)
target_link_libraries(test_hosts PRIVATE dl)
add_dependencies(test_hosts regtestlib regsvr32 ordlune)
# Holds a start of the program still at one moment of its way (LD_PRELOAD).
add_library(stopontheway SHARED ${CMAKE_CURRENT_LIST_DIR}/lib/stopontheway.cpp)
target_link_libraries(stopontheway PRIVATE dl)
if(TARGET test_hosts_x11)
  add_dependencies(test_hosts_x11 ordlune stopontheway)
endif()
if(TARGET test_hosts_x11)
  # The crafted pictures of the x11 tests are deflated by the tests themselves.
  target_link_libraries(test_hosts_x11 PRIVATE PkgConfig::ZLIB)
endif()
