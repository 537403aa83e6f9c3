# A library built in layers, with the build keeping them.
#
# Each layer is an object library of its own. The library is a shared library
# of all their objects, linked so that no symbol is left undefined. Each
# layer below the top one is linked once more, with every layer below it and
# nothing above, into a shared library of its own that may leave nothing
# undefined either (its link check): a call from a layer into one above or
# beside it is then a link error naming the symbol, as an include of such a
# layer's header is a failure of tests/layers/check_layers.py. The link
# checks reuse the layers' objects (nothing is compiled twice), go into
# linkcheck/ of the build tree, and nothing loads them.

include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=gold OL_HAVE_GOLD)
if(OL_HAVE_GOLD)
  set(OL_LINK_CHECK_LINKER -fuse-ld=gold)
endif()

# ol_no_undefined(<target>): the shared library may leave no symbol undefined.
# clang keeps its sanitizers' run-time in the program, so a library built
# with them is left to resolve those at load time.
function(ol_no_undefined target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND "${CMAKE_CXX_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS}" MATCHES "-fsanitize")
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()

# ol_add_layer(<target> SOURCES <file>... [BELOW <layer>...] [LINK <item>...])
#   The object library of one layer. BELOW names the layers directly below
#   it (those below them come along); LINK what its objects are compiled and
#   linked against (usage requirements and libraries).
function(ol_add_layer target)
  cmake_parse_arguments(ARG "" "" "SOURCES;BELOW;LINK" ${ARGN})
  add_library(${target} OBJECT ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LINK})
  set(closure ${target})
  foreach(below IN LISTS ARG_BELOW)
    get_target_property(lower ${below} OL_LAYER_CLOSURE)
    list(APPEND closure ${lower})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set_target_properties(${target} PROPERTIES OL_LAYER_CLOSURE "${closure}" OL_LAYER_LINK "${ARG_LINK}")
endfunction()

# The objects of a layer and of every layer below it, into `var`.
function(ol_layer_objects var layer)
  get_target_property(closure ${layer} OL_LAYER_CLOSURE)
  set(objects)
  foreach(part IN LISTS closure)
    list(APPEND objects $<TARGET_OBJECTS:${part}>)
  endforeach()
  set(${var} ${objects} PARENT_SCOPE)
endfunction()

# ol_add_layered_library(<target> TOP <layer>)
#   The shared library of TOP and every layer below it, and the link check
#   of each of those below. Link the library's own public usage afterwards
#   as for any library.
function(ol_add_layered_library target)
  cmake_parse_arguments(ARG "" "TOP" "" ${ARGN})
  ol_layer_objects(objects ${ARG_TOP})
  add_library(${target} SHARED ${objects})
  get_target_property(link ${ARG_TOP} OL_LAYER_LINK)
  target_link_libraries(${target} PRIVATE ${link})
  ol_no_undefined(${target})
  get_target_property(closure ${ARG_TOP} OL_LAYER_CLOSURE)
  list(REMOVE_ITEM closure ${ARG_TOP})
  foreach(layer IN LISTS closure)
    ol_layer_objects(objects ${layer})
    add_library(${layer}LinkCheck SHARED ${objects})
    get_target_property(link ${layer} OL_LAYER_LINK)
    target_link_libraries(${layer}LinkCheck PRIVATE ${link})
    # Only the link matters: no debug information is written, and gold
    # links three times as fast as the default linker.
    target_link_options(${layer}LinkCheck PRIVATE -Wl,--strip-debug ${OL_LINK_CHECK_LINKER})
    set_target_properties(${layer}LinkCheck PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/linkcheck)
    ol_no_undefined(${layer}LinkCheck)
  endforeach()
endfunction()
