// The network-port bookmarks: the latest first, each once, at most eight.
#include "configcore/netbookmarks.h"

#include <gtest/gtest.h>

namespace vcfg::netbookmarks {
namespace {

struct RememberCase {
    const char* name;
    QStringList before;
    QString address;
    QStringList after;
};

TEST(NetworkBookmarks, RememberKeepsTheLatestFirstAndEachOnce) {
    const QStringList eight{"tcp://h:1", "tcp://h:2", "tcp://h:3", "tcp://h:4",
                            "tcp://h:5", "tcp://h:6", "tcp://h:7", "tcp://h:8"};
    // clang-format off
    const RememberCase cases[] = {
        {"first one",            {},                         "rfc2217://cab:4001", {"rfc2217://cab:4001"}},
        {"new one goes first",   {"tcp://a:1"},              "tcp://b:2",          {"tcp://b:2", "tcp://a:1"}},
        {"used again moves up",  {"tcp://a:1", "tcp://b:2"}, "tcp://b:2",          {"tcp://b:2", "tcp://a:1"}},
        {"spelling does not make a second copy", {"tcp://a:1"}, "TCP://a:1/",      {"tcp://a:1"}},
        {"ninth drops the oldest", eight,                    "tcp://h:9",
         {"tcp://h:9", "tcp://h:1", "tcp://h:2", "tcp://h:3", "tcp://h:4", "tcp://h:5", "tcp://h:6", "tcp://h:7"}},
        {"malformed is not kept", {"tcp://a:1"},             "tcp://a",            {"tcp://a:1"}},
    };
    // clang-format on
    for (const RememberCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Remember(c.before, c.address), c.after);
    }
}

} // namespace
} // namespace vcfg::netbookmarks
