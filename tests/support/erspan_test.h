// SPDX-License-Identifier: Apache-2.0
// What every library test shares: a fresh simulated chassis per test, the
// check that no mirror memory is left outstanding, and small builders for
// the configurations the tests start from.
#ifndef ERSPAN_TESTS_ERSPAN_TEST_H
#define ERSPAN_TESTS_ERSPAN_TEST_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "erspan_api.h"
#include "sim/sim.h"

namespace erspan_test {

// A fresh chassis (one board "main", role main, current) for each test; at
// the end of the test every block of mirror memory must have been released
// and no free may have missed.
class ErspanTest : public ::testing::Test {
protected:
    void SetUp() override { sim::reset(); }
    void TearDown() override
    {
        EXPECT_TRUE(chassis().memory().outstanding().empty())
            << "mirror memory left outstanding: " << chassis().memory().outstanding().size()
            << " block(s)";
        EXPECT_TRUE(chassis().memory().errors().empty()) << "bad frees of mirror memory";
    }

    static sim::Chassis& chassis() { return sim::chassis(); }
    static sim::Board& mainBoard() { return sim::chassis().board(sim::kMainBoard); }
    static sim::Journal& journal() { return sim::chassis().journal(); }
    static sim::Reports& reports() { return sim::chassis().reports(); }
};

// An IPv4 observe configuration towards dip (dotted quad).
inline PortObserveCfg V4Config(uint32_t obIndex, std::string_view dip, uint16_t vrId = 0,
                               uint32_t vrfIndex = 0)
{
    PortObserveCfg cfg{};
    cfg.vrId = vrId;
    cfg.obIndex = obIndex;
    cfg.ipType = ERSPAN_IP_TYPE_V4;
    cfg.dipV4 = sim::ipv4(dip);
    cfg.vrfIndex = vrfIndex;
    return cfg;
}

// An IPv6 observe configuration towards dip (text form), stored in network order.
inline PortObserveCfg V6Config(uint32_t obIndex, std::string_view dip, uint16_t vrId = 0,
                               uint32_t vrfIndex = 0)
{
    PortObserveCfg cfg{};
    cfg.vrId = vrId;
    cfg.obIndex = obIndex;
    cfg.ipType = ERSPAN_IP_TYPE_V6;
    const sim::Ipv6Net net = sim::ipv6(dip);
    std::memcpy(cfg.dipV6, net.data(), sizeof(cfg.dipV6));
    cfg.vrfIndex = vrfIndex;
    return cfg;
}

// The raw bytes of a record, for byte-for-byte comparisons.
template <class Record>
std::vector<uint8_t> BytesOf(const Record& record)
{
    const auto* begin = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(begin, begin + sizeof(Record));
}

}  // namespace erspan_test

#endif
