/*
 * Builds the request's fetcher from the fixed bounds, or from a test's shorter read limit and size
 * cap.
 */
#include "dialogs/UpdateRequest.h"

#include "dialogs/UpdateReply.h"

UpdateRequest::UpdateRequest() : UpdateRequest (readLimitMs, UpdateReply::maxReplyBytes) {}

UpdateRequest::UpdateRequest (int readLimitMsToUse, std::size_t maxReplyBytesToUse)
    : fetch (HttpFetch::Limits { connectionTimeoutMs, maxRedirects, maxReplyBytesToUse, readLimitMsToUse })
{
}
