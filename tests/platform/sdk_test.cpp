/*
 * Checks PublisherSdk and Haptics through what they write to the engine's EventLog and what they
 * tell listeners or a backend, and then the exact line an EventLog writes to a file. Each test
 * builds its own Engine, so the log starts empty and the clock at zero, and time moves only when a
 * test calls Frame. The sdk is created by the first Get, which already logs a line and starts its
 * delay. The time zone test changes TZ for the whole process and puts it back at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/eventlog.h"
#include "engine/platform/haptics.h"
#include "engine/platform/sdk.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// Six frames bring the clock to 0.6 s, which is 0.5 s after creation. Since 0.4 s is still too
// early, the test pins the delay between those two.
TEST(PublisherSdk, FinishesStartingAfterItsDelayAndTellsListenersOnce) {
    Engine e;
    e.Frame(0.1f);
    PublisherSdk& sdk = e.Get<PublisherSdk>();  // created at 0.1 s
    int raised = 0;
    sdk.InitializedEvent.Add([&] { ++raised; });
    for (int i = 0; i < 4; ++i) e.Frame(0.1f);  // 0.5 s: only 0.4 s after creation
    EXPECT_FALSE(sdk.IsInitialized());
    EXPECT_EQ(raised, 0);
    e.Frame(0.1f);
    EXPECT_TRUE(sdk.IsInitialized());
    for (int i = 0; i < 5; ++i) e.Frame(0.1f);
    EXPECT_EQ(raised, 1);
    auto& log = e.Get<EventLog>();
    EXPECT_EQ(log.Count("sdk", "initialize"), 1u);
    EXPECT_EQ(log.Count("sdk", "initialized"), 1u);
    // The clock stands near 1.1 s by now; the stamp is from the frame in which starting finished.
    EXPECT_FLOAT_EQ(log.lines().back()["time"].get<float>(), 0.6f);
}

TEST(PublisherSdk, CallsAreRecordedWithTheirArguments) {
    Engine e;
    PublisherSdk& sdk = e.Get<PublisherSdk>();
    // A fixed region keeps the answer independent of the machine's time zone.
    sdk.privacyRegion = PublisherSdk::PrivacyRegion::Yes;
    sdk.GameplayStarted();
    sdk.LevelStarted(12);
    sdk.LevelCompleted();
    sdk.LevelFailed();
    const bool answer = sdk.InPrivacyRegion();
    int requested = 0;
    sdk.PrivacyScreenRequestedEvent.Add([&] { ++requested; });
    sdk.ShowPrivacySettings();
    EXPECT_TRUE(answer);
    EXPECT_TRUE(sdk.privacyScreenOpen());
    EXPECT_EQ(requested, 1);
    sdk.ClosePrivacyScreen();
    EXPECT_FALSE(sdk.privacyScreenOpen());

    std::vector<std::string> names;
    for (auto& l : e.Get<EventLog>().lines()) {
        EXPECT_EQ(l["kind"], "sdk");
        names.push_back(l["name"]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"initialize", "gameplay_started", "level_started", "level_completed",
                                               "level_failed", "privacy_region_query", "privacy_screen_open",
                                               "privacy_screen_close"}));
    EXPECT_EQ(e.Get<EventLog>().lines()[2]["level"], 12);
    EXPECT_EQ(e.Get<EventLog>().lines()[5]["answer"], true);
}

TEST(PublisherSdk, AutomaticPrivacyRegionFollowsTheTimeZone) {
    const char* old = std::getenv("TZ");
    // Copied, because setenv may invalidate what getenv returned. nullopt keeps unset apart from
    // empty, which counts as UTC here.
    const std::optional<std::string> savedTz = old ? std::optional<std::string>(old) : std::nullopt;
    const fs::path dir = fs::temp_directory_path() / ("gridlight-tz-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string link = (dir / "localtime").string();

    struct Case {
        const char* tz;    // null: unset
        const char* link;  // where localtime points; null: no link
        bool want;
    };
    const Case cases[] = {
        {"Europe/Berlin", nullptr, true},
        {":Europe/Lisbon", nullptr, true},
        {"/usr/share/zoneinfo/Europe/Rome", nullptr, true},
        {"Asia/Nicosia", nullptr, true},  // Cyprus is in the EU
        {"America/New_York", "/usr/share/zoneinfo/Europe/Paris", false},  // TZ wins
        {"", "/usr/share/zoneinfo/Europe/Paris", false},                   // empty TZ means UTC
        {nullptr, "/usr/share/zoneinfo/Europe/Paris", true},
        {nullptr, "../usr/share/zoneinfo/posix/Europe/Madrid", true},
        {nullptr, "/usr/share/zoneinfo/Asia/Tokyo", false},
        {nullptr, "/usr/share/zoneinfo/Etc/UTC", false},
        {nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        if (c.tz)
            setenv("TZ", c.tz, 1);
        else
            unsetenv("TZ");
        // create_symlink fails on an existing name, so the previous case's link goes first. The
        // targets need not exist: the relative one is judged by its text.
        fs::remove(link);
        if (c.link) fs::create_symlink(c.link, link);
        Engine e;
        PublisherSdk& sdk = e.Get<PublisherSdk>();
        sdk.localtimePath = link;
        EXPECT_EQ(sdk.InPrivacyRegion(), c.want) << (c.tz ? c.tz : "(unset)") << " / " << (c.link ? c.link : "-");
    }
    // The explicit settings ignore the zone.
    setenv("TZ", "Europe/Berlin", 1);
    Engine e;
    PublisherSdk& sdk = e.Get<PublisherSdk>();
    // Berlin gives true in the first case above, so false can only come from this setting.
    sdk.privacyRegion = PublisherSdk::PrivacyRegion::No;
    EXPECT_FALSE(sdk.InPrivacyRegion());

    PublisherSdk::PrivacyRegion r{};
    EXPECT_TRUE(PublisherSdk::ParsePrivacyRegion("yes", r));
    EXPECT_EQ(r, PublisherSdk::PrivacyRegion::Yes);
    EXPECT_FALSE(PublisherSdk::ParsePrivacyRegion("maybe", r));

    if (savedTz)
        setenv("TZ", savedTz->c_str(), 1);
    else
        unsetenv("TZ");
    fs::remove_all(dir);
}

TEST(Haptics, PulsesAreRecordedAndReachTheBackend) {
    Engine e;
    std::vector<Haptics::Pulse> felt;
    Haptics& h = e.Get<Haptics>();
    h.Light();  // no backend yet: still recorded, no crash
    h.backend = [&](Haptics::Pulse p) { felt.push_back(p); };
    h.Heavy();
    h.Light();
    // The first Light came before the backend was set, so the log holds three pulses and the
    // backend felt two.
    EXPECT_EQ(felt, (std::vector<Haptics::Pulse>{Haptics::Pulse::Heavy, Haptics::Pulse::Light}));
    auto& log = e.Get<EventLog>();
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[0]["kind"], "haptic");
    EXPECT_EQ(log.lines()[0]["name"], "light");
    EXPECT_EQ(log.lines()[1]["name"], "heavy");
}

// Readers diff logs line by line: a line's extra members are written in name
// order, whatever order the caller gave them in.
TEST(EventLog, ExtraMembersComeInNameOrder) {
    const fs::path path = fs::temp_directory_path() / ("gridlight_eventlog_" + std::to_string(getpid()) + ".jsonl");
    {
        Engine e;
        EventLog log;
        ASSERT_TRUE(log.Open(path.string()));
        log.Record("sdk", "x", {{"zeta", 1}, {"alpha", "a"}, {"mid", true}});
    }
    std::FILE* f = std::fopen(path.string().c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[256] = {};
    ASSERT_NE(std::fgets(buf, sizeof buf, f), nullptr);
    std::fclose(f);
    fs::remove(path);
    // time, kind and name lead; then zeta, alpha, mid come out as alpha, mid, zeta. fgets keeps
    // the newline, so the line's end is checked too.
    EXPECT_STREQ(buf, "{\"time\":0.0,\"kind\":\"sdk\",\"name\":\"x\",\"alpha\":\"a\",\"mid\":true,\"zeta\":1}\n");
}

}  // namespace
