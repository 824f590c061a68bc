#pragma once

// Marks a function whose sample loops should run as vector code. GCC's cheapest vectoriser cost
// model (its -O2 default) leaves a loop scalar when it has a remainder or a stride, which is what
// most audio loops have.
#if defined(__GNUC__) && !defined(__clang__)
#define KESTOVANE_VECTORISED_LOOP __attribute__((optimize("vect-cost-model=dynamic")))
#else
#define KESTOVANE_VECTORISED_LOOP
#endif
