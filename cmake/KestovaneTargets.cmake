# AUTOGEN (Ninja, CMake 3.25) does not notice headers that a re-glob adds, so when a target's list
# of sources changes its autogen timestamp is removed and moc runs again over every file.
function(kestovane_autogen_tracks_sources target)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt")
  string(REPLACE ";" "\n" content "${ARGN}")
  set(previous "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" previous)
  endif()
  if(NOT previous STREQUAL content)
    file(WRITE "${list_file}" "${content}")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
  endif()
endfunction()

# One static library per folder of src/, its sources found by globbing so that adding a file
# needs no edit here. DEPS names the other kestovane libraries (and external targets) it may use.
function(kestovane_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(kestovane_${name} STATIC ${sources})
  target_include_directories(kestovane_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(kestovane_${name} PUBLIC ${ARG_DEPS})
  kestovane_autogen_tracks_sources(kestovane_${name} ${sources})
endfunction()

# One GoogleTest executable per tests/<folder>, every *.cpp in it, discovered by CTest.
function(kestovane_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  # A main.cpp belongs to a helper program that the folder's CMakeLists.txt builds on its own.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE kestovane_testsupport ${ARG_DEPS})
  kestovane_autogen_tracks_sources(test_${name} ${sources})
  gtest_discover_tests(test_${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()
