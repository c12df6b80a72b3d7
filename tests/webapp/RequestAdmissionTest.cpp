// What the web application refuses before anything runs, over loopback with
// the real player behind it: foreign "Host" names (421) and requests that a
// browser marks as another site's (403), each leaving the player as it was.
#include "ServedPlayer.h"

#include <gtest/gtest.h>

namespace {

class Admission : public webapptest::ServedPlayer {
protected:
    void SetUp() override
    {
        settings.update([](auto& d) { d.allowedHosts = "music.home\r\nDen.Lan."; });
        ServedPlayer::SetUp();
    }

    /// The player's volume and list length, which no refused request changes.
    std::pair<int, int> state()
    {
        std::pair<int, int> out;
        harness.onPlayer([&](player::Player& p) { out = {p.model().volume(), p.model().playlist().size()}; });
        return out;
    }

    /// One GET on a connection of its own with these header lines.
    Answer request(const std::string& target, const std::string& headers)
    {
        testing_support::RawClient connection(server->listeningPort());
        EXPECT_TRUE(connection.send("GET /" + target + " HTTP/1.1\r\n" + headers + cookie + "\r\n"));
        return connection.readAnswer();
    }
};

struct Case {
    const char* target;
    const char* host;  // none when null
    const char* headers;
    int status;
};

} // namespace

TEST_F(Admission, ForeignHostsAndOtherSitesReachNothing)
{
    const char* own = "127.0.0.1:5151";
    const Case cases[] = {
        // Host names
        {"setvolume?level=7", "rebind.example.com:5151", "", 421},
        {"setvolume?level=7", "127.0.0.1.nip.io", "", 421},
        {"setvolume?level=7", "1270.0.0.1", "", 421},
        {"clearplaylist", "localhost.example", "", 421},
        {"playlist.css", "rebind.example.com", "", 421},
        {"getvolume", "[::1]:5151", "", 200},
        {"getvolume", "LocalHost.:5151", "", 200},
        {"getvolume", "MUSIC.home:5151", "", 200},
        {"getvolume", "den.lan", "", 200},
        {"getvolume", nullptr, "", 200},
        // Pages of other sites
        {"setvolume?level=7", own, "Sec-Fetch-Site: cross-site\r\n", 403},
        {"setvolume?level=7", own, "Sec-Fetch-Site: same-site\r\n", 403},
        {"setvolume?level=7", own, "Origin: http://127.0.0.1:8000\r\n", 403},
        {"setvolume?level=7", own, "Origin: https://127.0.0.1:5151\r\n", 403},
        {"setvolume?level=7", own, "Origin: null\r\n", 403},
        {"setvolume?level=7", nullptr, "Origin: http://127.0.0.1:5151\r\n", 403},
        {"clearplaylist", own, "Referer: http://127.0.0.2:5151/attack.html\r\n", 403},
        {"clearplaylist", own, "Referer: http://127.0.0.1:5151@evil.example/\r\n", 403},
        {"stream?path=x", own, "Sec-Fetch-Site: cross-site\r\n", 403},
        {"library.js", own, "Sec-Fetch-Site: cross-site\r\nReferer: http://evil.example/\r\n", 403},
        {"favorites.js", own, "Referer: http://evil.example/\r\n", 403},
        {"events.js", own, "Referer: http://evil.example/\r\n", 403},
        {"getplaylisttitle?index=0", own, "Sec-Fetch-Site: cross-site\r\n", 403},
        {"info", own, "Sec-Fetch-Site: cross-site\r\n", 403},
        // The client's own files may be linked from anywhere.
        {"playlist.css", own, "Sec-Fetch-Site: cross-site\r\n", 200},
        {"", own, "Referer: http://evil.example/\r\n", 200},
        // This server's own pages, and the user's own navigation.
        {"getvolume", own, "Sec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:5151/\r\n", 200},
        {"getvolume", own, "Origin: HTTP://127.0.0.1:5151\r\n", 200},
        {"getvolume", "127.0.0.1", "Origin: http://127.0.0.1:80\r\n", 200},
        {"getvolume", own, "Sec-Fetch-Site: none\r\n", 200},
    };
    fill(3);
    const std::pair<int, int> before = state();
    for (const Case& c : cases) {
        const std::string headers = (c.host ? "Host: " + std::string(c.host) + "\r\n" : "") + c.headers;
        SCOPED_TRACE(std::string(c.target) + " with " + headers);
        Answer answer = request(c.target, headers);
        EXPECT_EQ(answer.status, c.status);
        if (c.status != 200) {
            EXPECT_EQ(answer.header("Content-Type"), "text/plain; charset=UTF-8");
            EXPECT_EQ(answer.header("Connection"), "close");
            EXPECT_EQ(answer.header("Set-Cookie"), std::nullopt);
        }
        EXPECT_EQ(state(), before);
    }
}

TEST_F(Admission, AllowedHostsApplyAtOnce)
{
    settings.update([](auto& d) { d.allowedHosts = "new.name"; });
    server->applyAccessSettings(settings.snapshot());
    EXPECT_EQ(request("getvolume", "Host: new.name:5151\r\n").status, 200);
    EXPECT_EQ(request("getvolume", "Host: music.home:5151\r\n").status, 421);
}
