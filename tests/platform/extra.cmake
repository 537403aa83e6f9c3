# The codec tests read and write files with the real libraries too.
target_link_libraries(test_platform PRIVATE PkgConfig::PNG PkgConfig::ZLIB PkgConfig::JPEG ${GIF_LIBRARY})
