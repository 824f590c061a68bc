# Precompiled headers: the Qt and standard headers nearly every file includes are parsed once per
# build instead of once per file. One header is made for the services, views and tools and one for
# the tests (with GoogleTest); every target reuses one of them, so a clean build compiles each
# once. GCC takes a precompiled header only where the macros it was made with still hold: each
# maker links the same libraries as the targets that reuse it, and -Winvalid-pch (which CMake
# adds) says when one does not fit, in which case the file is compiled as before.
#
# The compiler cache keeps working with them: the launcher tells ccache to accept the header's
# defines and time macros (its "pch_defines,time_macros" sloppiness). The header itself lives in
# the build folder: in another checkout folder the files compiled with the services' header still
# hit the cache, but those compiled with the tests' header (the test programs, about a third of the
# build) miss. They are off by default so that a new worktree reuses what another checkout
# compiled; `.ci/run` builds in one fixed folder, where they would hit. Turn them on for a clean
# build without a warm cache: -DKESTOVANE_PRECOMPILED_HEADERS=ON.
option(KESTOVANE_PRECOMPILED_HEADERS "Precompile the common Qt and standard headers" OFF)

set(KESTOVANE_COMMON_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <functional> <limits>
  <memory> <mutex> <optional> <utility> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QPointer>
  <QSet> <QString> <QStringList> <QUrl> <QUuid> <QJsonArray> <QJsonDocument> <QJsonObject>
  <QColor> <QPainter> <QApplication> <QWidget> <QLabel> <QPushButton> <QBoxLayout>)

set(KESTOVANE_SERVICE_LIBRARIES
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Svg Qt6::Network Qt6::Concurrent Qt6::DBus
  PkgConfig::FFMPEG PkgConfig::TAGLIB PkgConfig::PULSE)

# An object library whose only work is the precompiled header `maker` of `headers`, compiled with
# the flags that `libraries` bring.
function(kestovane_precompiled_header_maker maker)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBRARIES" ${ARGN})
  set(source "${CMAKE_BINARY_DIR}/${maker}.cpp")
  if(NOT EXISTS "${source}")
    file(WRITE "${source}" "// The precompiled header's own translation unit; it has no code.\n")
  endif()
  add_library(${maker} OBJECT "${source}")
  set_target_properties(${maker} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${maker} PRIVATE ${ARG_LIBRARIES})
  target_precompile_headers(${maker} PRIVATE ${ARG_HEADERS})
endfunction()

# The target compiles with the precompiled header of `maker` (when they are on).
function(kestovane_use_precompiled_header target maker)
  if(KESTOVANE_PRECOMPILED_HEADERS AND TARGET ${maker})
    target_precompile_headers(${target} REUSE_FROM ${maker})
  endif()
endfunction()

if(KESTOVANE_PRECOMPILED_HEADERS)
  if(CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CCACHE_PROGRAM}")
  endif()
  kestovane_precompiled_header_maker(kestovane_service_pch
    HEADERS ${KESTOVANE_COMMON_HEADERS}
    LIBRARIES ${KESTOVANE_SERVICE_LIBRARIES})
endif()
