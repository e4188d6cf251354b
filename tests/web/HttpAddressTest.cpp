// What --http accepts: a port alone stays on loopback; an address is taken
// as given and known as loopback or not, for the warning line.

#include <gtest/gtest.h>

#include "http_address.h"

namespace {

using ktohost::web::parseHttpAddress;

TEST(HttpAddress, PortAloneOrAddressAndPort)
{
    struct Case {
        const char* text;
        const char* host;
        unsigned int port;
        bool loopback;
        const char* url;
    };
    const Case cases[] = {
        {"8080", "127.0.0.1", 8080, true, "http://127.0.0.1:8080/"},
        {"0", "127.0.0.1", 0, true, "http://127.0.0.1:41000/"},
        {"127.0.0.2:80", "127.0.0.2", 80, true, "http://127.0.0.2:80/"},
        {"localhost:65535", "localhost", 65535, true, "http://localhost:65535/"},
        {"[::1]:8080", "::1", 8080, true, "http://[::1]:8080/"},
        {"0.0.0.0:8080", "0.0.0.0", 8080, false, "http://0.0.0.0:8080/"},
        {"192.0.2.5:9000", "192.0.2.5", 9000, false, "http://192.0.2.5:9000/"},
        {"desk.example:9000", "desk.example", 9000, false, "http://desk.example:9000/"},
    };
    for (const auto& c : cases) {
        std::string problem;
        const auto address = parseHttpAddress(c.text, problem);
        ASSERT_TRUE(address) << c.text << ": " << problem;
        EXPECT_EQ(address->host, c.host) << c.text;
        EXPECT_EQ(address->port, c.port) << c.text;
        EXPECT_EQ(address->loopback, c.loopback) << c.text;
        // The URL takes the port as an argument because port 0 asks the system to pick one. For
        // that case 41000 plays the port that was picked.
        EXPECT_EQ(address->url(c.port ? c.port : 41000), c.url) << c.text;
    }
}

TEST(HttpAddress, RefusesWhatIsNoAddress)
{
    // Port 65536 is one above the highest. An IPv6 address needs its brackets, or the colon before
    // the port could not be told from those of the address.
    const char* refused[] = {"", "http", "65536", "-1", "80x", ":8080", "host:", "host:port",
                             "::1:8080", "[::1]", "[]:80", "[::1]:99999", "1.2.3.4:8080:1"};
    for (const char* text : refused) {
        std::string problem;
        EXPECT_FALSE(parseHttpAddress(text, problem)) << text;
        // The message has to repeat the refused text, so the user sees which argument was meant.
        EXPECT_NE(problem.find(text), std::string::npos) << text << ": " << problem;
    }
}

}  // namespace
