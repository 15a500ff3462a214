#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/HostParameterReports.h"

namespace
{
struct Sent
{
    std::vector<std::pair<int, float>> values;

    HostParameterReports::Send Collect()
    {
        return [this] (int index, float value) { values.emplace_back (index, value); };
    }
};

using Values = std::vector<std::pair<int, float>>;

TEST (HostParameterReports, OnlyWhatTheHostDoesNotHoldIsReported)
{
    HostParameterReports reports;
    Sent sent;

    reports.Report (3, 0.0f, true, sent.Collect()); // where every parameter starts
    reports.Report (3, 0.5f, true, sent.Collect());
    reports.Report (3, 0.5f, true, sent.Collect());
    reports.HostHolds (4, 0.25f);
    reports.Report (4, 0.25f, true, sent.Collect());
    reports.Report (16, 0.5f, true, sent.Collect()); // no host parameter
    reports.Report (-1, 0.5f, true, sent.Collect());

    EXPECT_EQ (sent.values, (Values { { 3, 0.5f } }));
}

TEST (HostParameterReports, UntilTheHostIsReadyOnlyTheNewestValueWaits)
{
    HostParameterReports reports;
    Sent sent;

    reports.Report (3, 0.75f, false, sent.Collect());
    reports.Report (3, 0.25f, false, sent.Collect());
    // Back to where the host is: nothing needs telling any more, but the host never heard
    // the values in between, so the newest one still goes.
    reports.Report (5, 0.5f, false, sent.Collect());
    reports.Report (5, 0.0f, false, sent.Collect());
    EXPECT_TRUE (sent.values.empty());

    reports.Flush (sent.Collect());
    EXPECT_EQ (sent.values, (Values { { 3, 0.25f }, { 5, 0.0f } }));

    sent.values.clear();
    reports.Flush (sent.Collect());
    EXPECT_TRUE (sent.values.empty());
}

TEST (HostParameterReports, TheHostHandingBackAReportIsAnEchoItsOwnValuesAreNot)
{
    HostParameterReports reports;
    Sent sent;

    EXPECT_FALSE (reports.IsEcho (3, 0.0f)) << "nothing reported yet";

    reports.Report (3, 0.5f, true, sent.Collect());
    EXPECT_TRUE (reports.IsEcho (3, 0.5f));
    EXPECT_TRUE (reports.IsEcho (3, 0.5f)) << "a host may hand it back more than once";
    EXPECT_FALSE (reports.IsEcho (4, 0.5f));

    // The host's own value replaces the report: the reported value is the host's own from then on.
    EXPECT_FALSE (reports.IsEcho (3, 0.7f));
    EXPECT_FALSE (reports.IsEcho (3, 0.5f));

    // And the host holds what it set: a report of it is no news.
    reports.Report (3, 0.5f, true, sent.Collect());
    EXPECT_EQ (sent.values, (Values { { 3, 0.5f } }));

    reports.Report (6, 0.5f, true, sent.Collect());
    reports.HostHolds (6, 0.5f);
    EXPECT_FALSE (reports.IsEcho (6, 0.5f)) << "a restore is the host's own";
}
} // namespace
