# Build conventions shared by every target.
#
# Sources that include Xlib or glib headers are named *Native.cpp: they include
# no Qt header and are kept out of the precompiled header (Xlib's None/Bool/Status
# macros and glib's "signals" clash with Qt).

cmake_host_system_information(RESULT OL_CORES QUERY NUMBER_OF_LOGICAL_CORES)
if(OL_CORES LESS_EQUAL 4)
  set(OL_PCH_DEFAULT ON)
else()
  set(OL_PCH_DEFAULT OFF)
endif()
option(OL_PCH "Precompile the common Qt headers" ${OL_PCH_DEFAULT})

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # A precompiled header needs these for ccache to hit at all.
  set(OL_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${OL_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${OL_LAUNCHER})
endif()

# ol_glob_sources(<var> <folder>...): the .cpp files of the folders, recursively.
function(ol_glob_sources var)
  set(result)
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    list(APPEND result ${found})
  endforeach()
  set(${var} ${result} PARENT_SCOPE)
endfunction()

# ol_setup_target(<target> [NO_PCH] [PCH_FROM <other>]): warnings, precompiled
# header (that of <other> when given, built once for both), native-file rule.
function(ol_setup_target target)
  cmake_parse_arguments(ARG "NO_PCH" "PCH_FROM" "" ${ARGN})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  if(OL_PCH AND NOT ARG_NO_PCH)
    if(ARG_PCH_FROM AND NOT ARG_PCH_FROM STREQUAL target)
      target_precompile_headers(${target} REUSE_FROM ${ARG_PCH_FROM})
    else()
      target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/ol_pch.h)
    endif()
  endif()
  get_target_property(srcs ${target} SOURCES)
  foreach(src IN LISTS srcs)
    if(src MATCHES "Native\\.cpp$")
      set_source_files_properties(${src} TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_AUTOMOC ON)
    endif()
  endforeach()
endfunction()

# ol_no_unique_symbols(<target>): a library that must unload when it is
# freed. gcc marks some inline statics as unique symbols, which pin the
# library in memory; clang makes none, and knows no flag for it.
function(ol_no_unique_symbols target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
  endif()
endfunction()
