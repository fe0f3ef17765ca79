#include "fuzz/target.h"

GRIDLIGHT_FUZZ_TARGET(PlayInput)
