#include "GuardedTests.h"

#include "CrashReport.h"
#include "NetworkGuard.h"

#include <gtest/gtest.h>

void InitGoogleTestInPrivateNetwork (int* argc, char** argv)
{
    const char* program = *argc > 0 ? argv[0] : nullptr;
    CrashReport::EndProcessWithATraceOnCrash();
    testing::InitGoogleTest (argc, argv);

    // Asked after GoogleTest has read its flags and their environment variables, so no
    // spelling of them (or a later "=0") can turn a run into a listing.
    if (! GTEST_FLAG_GET (list_tests))
        NetworkGuard::ExitUnlessPrivate (program);
}
