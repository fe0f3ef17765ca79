#pragma once
// One libFuzzer target around an entry of fuzz/entries: a broken rule is a
// crash, so the fuzzer keeps the input like any other fault.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/entries/entries.h"

#define GRIDLIGHT_FUZZ_TARGET(entry)                                                  \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {         \
        const std::string broken = fuzz::entry(data, size);                           \
        if (!broken.empty()) {                                                        \
            std::fprintf(stderr, "%s: %s\n", #entry, broken.c_str());                 \
            std::abort();                                                             \
        }                                                                             \
        return 0;                                                                     \
    }
