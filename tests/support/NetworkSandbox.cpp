/*
 * Asks NetworkGuard for its verdict, handing back the reason and answer.
 */
#include "NetworkSandbox.h"

#include "NetworkGuard.h"

bool NetworkSandbox::IsPrivate (std::string& why)
{
    const auto verdict = NetworkGuard::Check();
    why = verdict.why;
    return verdict.isPrivate;
}
