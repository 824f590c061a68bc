#pragma once

// Marks a function whose sample loops should run as vector code. GCC's cheapest vectoriser cost
// model (its -O2 default) leaves a loop scalar when it has a remainder or a stride, which is what
// most audio loops have.
#if defined(__GNUC__) && !defined(__clang__)
#define KESTOVANE_VECTORISED_LOOP __attribute__((optimize("vect-cost-model=dynamic")))
#else
#define KESTOVANE_VECTORISED_LOOP
#endif

// The same, built twice on x86-64, with and without AVX2, the processor's own kind picked when
// the program loads: for the copies that shuffle every frame of the streaming mix. Not under
// ThreadSanitizer, whose runtime is not set up yet when the picking runs.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define KESTOVANE_WIDE_VECTORISED_LOOP KESTOVANE_VECTORISED_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define KESTOVANE_WIDE_VECTORISED_LOOP KESTOVANE_VECTORISED_LOOP
#endif
