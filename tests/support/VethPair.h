#pragma once

#include <string>
#include <vector>

// A veth pair inside the current (private) network namespace, for tests that need real
// adapters with broadcast addresses: made by the constructor with `ip`, removed by the
// destructor. Both names must start with "qtest", so the pair keeps the namespace private
// in the eyes of NetworkSandbox; nothing is made outside a private namespace.
class VethPair
{
public:
    struct Settings
    {
        std::string firstName = "qtest0";
        std::string secondName = "qtest1";
        std::string firstAddress = "10.78.0.1";
        std::string secondAddress = "10.78.0.2";
        // Further addresses of the second end, for several devices behind one adapter.
        std::vector<std::string> moreSecondAddresses;
        int prefixLength = 24;
    };

    VethPair();
    explicit VethPair (Settings settings);
    ~VethPair();
    VethPair (const VethPair&) = delete;
    VethPair& operator= (const VethPair&) = delete;

    // False when the pair could not be made (tests then GTEST_SKIP with Why()).
    bool Available() const noexcept { return available; }
    const std::string& Why() const noexcept { return why; }
    const Settings& Config() const noexcept { return settings; }

private:
    bool Create();
    bool RunIp (const std::vector<std::string>& arguments);

    Settings settings;
    bool created = false;
    bool available = false;
    std::string why;
};
