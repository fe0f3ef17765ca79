/*
 * Checks the analytics component over repeated scene loads and the event controller around the
 * SDK's start. Session sets up an engine whose scenes each create an analytics object, so every
 * load brings a new copy while the first one lives on, and the event log shows what was reported.
 * The controller test needs its order: one controller is added and disabled before the SDK is
 * ready, one is listening when it becomes ready, and one comes after.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/eventlog.h"
#include "engine/platform/sdk.h"
#include "game/analytics/TeskAnalytics.h"
#include "game/analytics/TeskGameEventController.h"

using namespace game;

namespace {

// Every scene of this build holds an analytics object, as when a designer
// left one in a stage: scene 0 is the boot scene, scene 1 a stage.
struct Session {
    // The log sink and the preparer both capture this, so a Session has to stay where it was built
    // and must not be copied or moved.
    explicit Session(PublisherSdk::PrivacyRegion region) {
        e.logSink = [this](const std::string& l) { log.push_back(l); };
        e.Get<PublisherSdk>().privacyRegion = region;
        e.build = {{"boot", "boot"}, {"stage1", "stage1"}};
        e.preparer = [this](const std::string& file, std::vector<std::string>&) -> SceneBuilder {
            // The file name is captured by value because the builder can run after the preparer
            // has returned, when its reference parameter may no longer be valid.
            return [this, file] { e.CreateObject("Analytics " + file)->AddComponent<TeskAnalytics>(); };
        };
    }
    Engine e;
    std::vector<std::string> log;
};

TEST(TeskAnalytics, ReportsPlayOncePerRunAndOffersPrivacyOnlyInProtectedRegions) {
    struct Case {
        PublisherSdk::PrivacyRegion region;
        size_t screens;
    };
    for (const Case& c : {Case{PublisherSdk::PrivacyRegion::Yes, 1}, Case{PublisherSdk::PrivacyRegion::No, 0}}) {
        // A new engine for each region, so the event counts start from zero.
        Session r(c.region);
        ASSERT_TRUE(r.e.LoadSceneNow(0));
        r.e.Frame(0.05f);
        TeskAnalytics* first = TeskAnalytics::instance;
        ASSERT_NE(first, nullptr);
        for (int i = 0; i < 3; ++i) {  // the stage, loaded again and again
            ASSERT_TRUE(r.e.LoadSceneNow(1));
            r.e.Frame(0.05f);
        }
        // The boot scene's component is still the instance after three stage loads; each stage
        // copy has removed its own object.
        EXPECT_EQ(TeskAnalytics::instance.get(), first);
        EXPECT_NE(r.e.Find("Analytics boot"), nullptr);
        EXPECT_EQ(r.e.Find("Analytics stage1"), nullptr) << "later copies remove their own object";
        const EventLog& events = r.e.Get<EventLog>();
        EXPECT_EQ(events.Count("sdk", "gameplay_started"), 1u);
        EXPECT_EQ(events.Count("sdk", "privacy_region_query"), 1u);
        EXPECT_EQ(events.Count("sdk", "privacy_screen_open"), c.screens);
        EXPECT_EQ(r.e.Get<PublisherSdk>().privacyScreenOpen(), c.screens == 1);
        EXPECT_TRUE(r.log.empty()) << "copies leave without a message";
    }
}

TEST(TeskGameEventController, ListensUntilDisabledWhenTheSdkIsStillStarting) {
    Engine e;
    std::vector<std::string> log;
    e.logSink = [&](const std::string& l) { log.push_back(l); };
    PublisherSdk& sdk = e.Get<PublisherSdk>();

    GameObject* early = e.CreateObject("Early");
    early->AddComponent<TeskGameEventController>();
    EXPECT_EQ(log, (std::vector<std::string>{"Listen event for initialization"}));
    EXPECT_EQ(sdk.InitializedEvent.HandlerCount(), 1u);
    early->SetActive(false);
    EXPECT_EQ(sdk.InitializedEvent.HandlerCount(), 0u);
    early->SetActive(true);  // the creation step does not run again
    // Disabling took the handler away, and enabling again does not bring it back, so this object
    // stops listening for good.
    EXPECT_EQ(sdk.InitializedEvent.HandlerCount(), 0u);

    // Early no longer listens, so another controller is needed to have a handler in place when the
    // event is raised.
    e.CreateObject("Listening")->AddComponent<TeskGameEventController>();
    // Twelve frames of 0.05 s make 0.6 s, enough for the SDK to finish starting, as the next check
    // confirms.
    for (int i = 0; i < 12; ++i) e.Frame(0.05f);
    EXPECT_TRUE(sdk.IsInitialized());  // raising into the listener is harmless

    // Emptied so that the comparison below sees only what the late controller writes.
    log.clear();
    e.CreateObject("Late")->AddComponent<TeskGameEventController>();
    EXPECT_EQ(log, (std::vector<std::string>{"Vantor already initialized"}));
    EXPECT_EQ(sdk.InitializedEvent.HandlerCount(), 1u) << "only the listener from before";
}

}  // namespace
