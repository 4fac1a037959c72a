# Fails when a folder of src/ includes a header of a folder above it.
#
#   cmake -DSRC_DIR=<src> -P CheckLayers.cmake
#   cmake -DSELF_TEST=1 -DWORK_DIR=<scratch dir> -P CheckLayers.cmake
#
# The allowed edges are written once, below: a folder may include its own
# headers and those of every folder it reaches along the edges. Folders
# missing from the list (a new one) may include only records and support.
# Includes of the public header (kyvora/...) and of system headers are not
# looked at.

cmake_minimum_required(VERSION 3.16)

set(KY_LAYER_EDGES
  "api -> engine"
  "engine -> assessment compare config"
  "assessment -> composition"
  "composition -> records"
  "compare -> records"
  "config -> records"
  "records -> support"
)
set(KY_LAYER_BASE records support)

# Fills <var>_<folder> with the folders that <folder> may include.
function(ky_reachable folder out)
  set(seen "")
  set(todo ${folder})
  while(todo)
    list(POP_FRONT todo cur)
    if(cur IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${cur})
    foreach(edge IN LISTS KY_LAYER_EDGES)
      string(REGEX MATCH "^([a-z]+) -> (.*)$" _ "${edge}")
      if(CMAKE_MATCH_1 STREQUAL cur)
        string(REPLACE " " ";" next "${CMAKE_MATCH_2}")
        list(APPEND todo ${next})
      endif()
    endforeach()
  endwhile()
  list(APPEND seen ${KY_LAYER_BASE})
  list(REMOVE_DUPLICATES seen)
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Checks the tree under src; sets <bad> to the number of upward includes
# and prints each one.
function(ky_check_tree src bad)
  file(GLOB folders RELATIVE ${src} LIST_DIRECTORIES true ${src}/*)
  set(count 0)
  file(GLOB_RECURSE files RELATIVE ${src} ${src}/*.h ${src}/*.cpp ${src}/*.c ${src}/*.hpp)
  foreach(f IN LISTS files)
    string(REGEX MATCH "^[^/]+" from "${f}")
    if(from STREQUAL f)
      continue()  # a file directly in src/
    endif()
    ky_reachable(${from} allowed)
    file(STRINGS ${src}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^/\">]+/")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "include[ \t]*[\"<]([^/\">]+)/" _ "${line}")
      set(to ${CMAKE_MATCH_1})
      if(NOT IS_DIRECTORY ${src}/${to} OR to STREQUAL from OR to IN_LIST allowed)
        continue()
      endif()
      message("upward include: ${f} (${from}) includes ${to}: ${line}")
      math(EXPR count "${count} + 1")
    endforeach()
  endforeach()
  set(${bad} ${count} PARENT_SCOPE)
endfunction()

# Self test: the check must find exactly `expected` upward includes in tree.
function(ky_expect_upward tree expected)
  ky_check_tree(${tree} bad)
  if(NOT bad EQUAL expected)
    message(FATAL_ERROR "layer check self test: ${bad} upward include(s) found, ${expected} expected")
  endif()
endfunction()

if(SELF_TEST)
  # A clean tree passes, the same tree with one upward include fails.
  set(t ${WORK_DIR}/layers-selftest)
  file(REMOVE_RECURSE ${t})
  file(WRITE ${t}/support/Low.h "#include <cstdint>\n")
  file(WRITE ${t}/records/Rec.h "#include \"support/Low.h\"\n#include \"kyvora/kyvora.h\"\n")
  file(WRITE ${t}/engine/Eng.h "#include \"assessment/Ass.h\"\n#include \"records/Rec.h\"\n")
  file(WRITE ${t}/assessment/Ass.h "#include \"composition/Comp.h\"\n")
  file(WRITE ${t}/composition/Comp.h "#include \"support/Low.h\"\n")
  ky_expect_upward(${t} 0)
  file(APPEND ${t}/support/Low.h "#include \"engine/Eng.h\"\n")
  file(APPEND ${t}/composition/Comp.h "  #  include <assessment/Ass.h>\n")
  ky_expect_upward(${t} 2)
  file(REMOVE_RECURSE ${t})
  message(STATUS "layer check self test passed")
  return()
endif()

if(NOT SRC_DIR)
  message(FATAL_ERROR "usage: cmake -DSRC_DIR=<src> -P CheckLayers.cmake")
endif()
ky_check_tree(${SRC_DIR} bad)
if(NOT bad EQUAL 0)
  message(FATAL_ERROR "${bad} upward include(s) in ${SRC_DIR}")
endif()
message(STATUS "layers of ${SRC_DIR}: no upward include")
