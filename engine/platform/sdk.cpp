/*
 * Turns the game's calls into "sdk" log lines and keeps two flags, for start-up and for the
 * privacy screen, each set before its event is raised. PhysicsStep watches engine time until the
 * start-up delay is over. The privacy answer comes from the setting or, on Auto, from the system's
 * zone name checked against European ones.
 */
#include "engine/platform/sdk.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/platform/eventlog.h"

namespace eng {

namespace {
void Record(const std::string& name, nlohmann::ordered_json extra = nullptr) {
    if (Engine* e = Engine::CurrentOrNull()) e->Get<EventLog>().Record("sdk", name, std::move(extra));
}

// "/usr/share/zoneinfo/Europe/Paris" -> "Europe/Paris"
std::string ZoneFromPath(std::string p) {
    // The longer markers go first: plain "zoneinfo/" also matches "zoneinfo/posix/Europe/Paris"
    // and would leave "posix/Europe/Paris".
    for (const char* marker : {"zoneinfo/posix/", "zoneinfo/right/", "zoneinfo/"})
        if (auto at = p.find(marker); at != std::string::npos) return p.substr(at + std::string(marker).size());
    return p;
}
}  // namespace

PublisherSdk::PublisherSdk() {
    if (Engine* e = Engine::CurrentOrNull()) createdAt_ = e->timeExact();
    Record("initialize");
}

void PublisherSdk::PhysicsStep() {
    if (initialized_) return;
    Engine* e = Engine::CurrentOrNull();
    // Created at 2.0 with a delay of 0.5, it starts in the first step at 2.5 or later; the 1e-6
    // keeps a rounding error from costing a frame.
    if (!e || e->timeExact() + 1e-6 < createdAt_ + startupDelay) return;
    // Set before the event, so handlers already see IsInitialized() true and no later step raises
    // it again.
    initialized_ = true;
    Record("initialized");
    InitializedEvent.Raise();
}

void PublisherSdk::GameplayStarted() { Record("gameplay_started"); }
void PublisherSdk::LevelStarted(int32_t level) { Record("level_started", {{"level", level}}); }
void PublisherSdk::LevelCompleted() { Record("level_completed"); }
void PublisherSdk::LevelFailed() { Record("level_failed"); }

bool PublisherSdk::InPrivacyRegion() {
    bool answer = false;
    switch (privacyRegion) {
        case PrivacyRegion::Yes: answer = true; break;
        case PrivacyRegion::No: answer = false; break;
        case PrivacyRegion::Auto: answer = IsPrivacyZone(SystemTimeZone(localtimePath)); break;
    }
    Record("privacy_region_query", {{"answer", answer}});
    return answer;
}

void PublisherSdk::ShowPrivacySettings() {
    privacyScreenOpen_ = true;
    Record("privacy_screen_open");
    PrivacyScreenRequestedEvent.Raise();
}

void PublisherSdk::ClosePrivacyScreen() {
    // Closing a screen that is not open leaves no line in the log.
    if (!privacyScreenOpen_) return;
    privacyScreenOpen_ = false;
    Record("privacy_screen_close");
}

bool PublisherSdk::ParsePrivacyRegion(const std::string& text, PrivacyRegion& out) {
    if (text == "yes") out = PrivacyRegion::Yes;
    else if (text == "no") out = PrivacyRegion::No;
    else if (text == "auto") out = PrivacyRegion::Auto;
    else return false;
    return true;
}

std::string SystemTimeZone(const std::string& localtimePath) {
    // A TZ that is set wins even when empty: the link is then not read and the zone is unknown.
    if (const char* tz = std::getenv("TZ")) {
        std::string z = tz;
        if (!z.empty() && z[0] == ':') z.erase(0, 1);
        return ZoneFromPath(z);
    }
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(localtimePath, ec);
    // Fails too when the path is a plain file and not a link; the unknown zone then counts as
    // outside the region.
    if (ec) return "";
    return ZoneFromPath(target.string());
}

bool IsPrivacyZone(const std::string& zone) {
    // rfind from position 0 can match only at the start, so this is a prefix test.
    if (zone.rfind("Europe/", 0) == 0) return true;
    // Parts of the EU and the EEA whose zones are not filed under Europe/,
    // and the old single-word names of European zones.
    static const char* const kOthers[] = {
        "Atlantic/Canary", "Atlantic/Madeira", "Atlantic/Azores", "Atlantic/Reykjavik", "Arctic/Longyearbyen",
        "Asia/Nicosia", "Asia/Famagusta", "America/Guadeloupe", "America/Martinique", "America/Cayenne",
        "America/Marigot", "Indian/Reunion", "Indian/Mayotte", "CET", "EET", "WET", "MET", "Eire", "GB",
        "GB-Eire", "Portugal", "Poland", "Iceland",
    };
    for (const char* z : kOthers)
        if (zone == z) return true;
    return false;
}

}  // namespace eng
