#pragma once
// Our stand-in for the publisher's SDK: it keeps the state the game asks
// about and records every call in the event log ("sdk", <call>), which is
// what the tests and the --events file read.
//
// Start-up is not instant, as with the real service: the SDK reports itself
// initialised `startupDelay` seconds of engine time after it was created, in
// the first frame at or after that moment, and then raises InitializedEvent.
#include <cstdint>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/event.h"

namespace eng {

class PublisherSdk : public Subsystem {
public:
    static constexpr HookOrder kHookOrder = HookOrder::Services;
    // Whether the player counts as being in a privacy-protected (GDPR) region.
    enum class PrivacyRegion { Auto, Yes, No };  // Auto: from the system's time zone

    PublisherSdk();

    // ---- start-up
    float startupDelay = 0.5f;
    bool IsInitialized() const { return initialized_; }
    Event<> InitializedEvent;

    // ---- analytics
    void GameplayStarted();
    void LevelStarted(int32_t level);
    void LevelCompleted();
    void LevelFailed();

    // ---- privacy
    PrivacyRegion privacyRegion = PrivacyRegion::Auto;
    std::string localtimePath = "/etc/localtime";  // read by Auto when $TZ is unset
    bool InPrivacyRegion();
    // Records the request and raises PrivacyScreenRequestedEvent; the panel
    // that shows the settings is the UI's business.
    void ShowPrivacySettings();
    bool privacyScreenOpen() const { return privacyScreenOpen_; }
    void ClosePrivacyScreen();
    Event<> PrivacyScreenRequestedEvent;

    // "yes" | "no" | "auto" (the command line's spelling); false otherwise.
    static bool ParsePrivacyRegion(const std::string& text, PrivacyRegion& out);

    void PhysicsStep() override;

private:
    double createdAt_ = 0;
    bool initialized_ = false;
    bool privacyScreenOpen_ = false;
};

// The system's time zone name ("Europe/Berlin"): $TZ when set, else where
// `localtimePath` links to below a zoneinfo folder; "" when unknown.
std::string SystemTimeZone(const std::string& localtimePath = "/etc/localtime");
// Whether a zone lies where the GDPR applies.
bool IsPrivacyZone(const std::string& zone);

}  // namespace eng
