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
#
# A feature's widgets live in its views/ folder and form a target of their own
# (kestovane_<name>_views, declared by views/CMakeLists.txt with kestovane_views), so that no
# service library ever links a widget. INCLUDE_VIEWS keeps views/ inside the library itself: the
# platform layer's shared widgets use no other folder.
function(kestovane_library name)
  cmake_parse_arguments(ARG "INCLUDE_VIEWS" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT ARG_INCLUDE_VIEWS)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/views/")
  endif()
  add_library(kestovane_${name} STATIC ${sources})
  target_include_directories(kestovane_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(kestovane_${name} PUBLIC ${ARG_DEPS})
  kestovane_autogen_tracks_sources(kestovane_${name} ${sources})
  kestovane_use_precompiled_header(kestovane_${name} kestovane_service_pch)
  kestovane_unity_build(kestovane_${name})
  if(NOT ARG_INCLUDE_VIEWS AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/views/CMakeLists.txt")
    add_subdirectory(views)
  endif()
endfunction()

# The widgets of one feature (src/<feature>/views/): kestovane_<feature>_views. It may use any
# service library; DEPS names them. Qt Widgets comes with the platform library.
function(kestovane_views feature)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(kestovane_${feature}_views STATIC ${sources})
  target_include_directories(kestovane_${feature}_views PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(kestovane_${feature}_views PUBLIC kestovane_${feature} ${ARG_DEPS})
  kestovane_autogen_tracks_sources(kestovane_${feature}_views ${sources})
  kestovane_use_precompiled_header(kestovane_${feature}_views kestovane_service_pch)
  kestovane_unity_build(kestovane_${feature}_views)
endfunction()

# One GoogleTest executable per tests/<folder>, every *.cpp in it, discovered by CTest.
#
# Time limits follow what a test costs. Every test gets 120 s, many times what any of them takes
# on a busy machine. LONG_RENDERS names, as GoogleTest filter patterns (Suite.Test, * allowed),
# the few tests that render long stretches of programme offline: they get 900 s and are counted as
# two processors, so a parallel ctest run on a loaded machine starts fewer tests beside them.
function(kestovane_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS;LONG_RENDERS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  # A main.cpp belongs to a helper program that the folder's CMakeLists.txt builds on its own.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE kestovane_testsupport ${ARG_DEPS})
  kestovane_autogen_tracks_sources(test_${name} ${sources})
  kestovane_use_precompiled_header(test_${name} kestovane_test_pch)
  kestovane_unity_build(test_${name})
  set(others "")
  if(ARG_LONG_RENDERS)
    list(JOIN ARG_LONG_RENDERS ":" long_renders)
    gtest_discover_tests(test_${name}
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "${long_renders}"
      TEST_LIST test_${name}_long_renders
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 900 PROCESSORS 2 LABELS long_render)
    set(others TEST_FILTER "-${long_renders}")
  endif()
  gtest_discover_tests(test_${name}
    DISCOVERY_TIMEOUT 60
    ${others}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()
