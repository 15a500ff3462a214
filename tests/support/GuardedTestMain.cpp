// The main of the test programs that need nothing but GoogleTest.
#include "GuardedTests.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    InitGoogleTestInPrivateNetwork (&argc, argv);
    return RUN_ALL_TESTS();
}
