// Preloaded into a build, makes every srand call seed the generator alike, so that the Extra
// bound's random orders are the same in two builds and two runs: LD_PRELOAD=fixed_srand.so.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>

void srand(unsigned seed) {
    (void)seed;
    void (*real)(unsigned) = (void (*)(unsigned))dlsym(RTLD_NEXT, "srand");
    real(1);
}
