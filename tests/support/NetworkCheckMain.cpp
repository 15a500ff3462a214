// quell-network-check: exits 0 in a private network namespace, else 2 with the reason, for
// scripts that start programs the check does not guard by themselves.
#include "NetworkGuard.h"

int main (int, char** argv)
{
    NetworkGuard::ExitUnlessPrivate (argv[0]);
    return 0;
}
