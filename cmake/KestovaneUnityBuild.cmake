# Unity builds: the sources of a target are compiled in batches, each batch one translation unit
# that includes its files, so the Qt and standard headers are parsed once per batch instead of once
# per file. Most of a clean build's processor time went to parsing those headers again and again.
#
# Files of one batch share one translation unit: two helpers of the same name in anonymous
# namespaces of different files, or a `using namespace` in one file, collide. Helpers are named
# after what they do (and shared where they are the same), so the batches compile.
#
# The batch size trades the clean build's processor time (larger batches parse the headers fewer
# times) against parallelism and the cost of a change (a changed file recompiles its batch).
option(KESTOVANE_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
set(KESTOVANE_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch")

function(kestovane_unity_build target)
  if(KESTOVANE_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${KESTOVANE_UNITY_BATCH_SIZE})
  endif()
endfunction()
