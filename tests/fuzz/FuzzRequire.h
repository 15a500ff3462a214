#pragma once

#include <cstdio>
#include <cstdlib>

// Besides the sanitizers' reports, a reader's result that breaks what its callers rely on
// is a finding: the fuzzer stops and keeps the input.
#define FUZZ_REQUIRE(condition)                                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        if (! (condition))                                                                                             \
        {                                                                                                              \
            std::fprintf (stderr, "%s:%d: requirement broken: %s\n", __FILE__, __LINE__, #condition);                  \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
