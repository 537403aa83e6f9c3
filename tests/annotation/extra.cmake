# The chunk tests frame and check PNG chunks themselves (CRC, deflate).
target_link_libraries(test_annotation PRIVATE PkgConfig::ZLIB)
