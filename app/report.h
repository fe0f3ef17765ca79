#pragma once
// The --report pacing record: one entry per stage played, read off the
// scene after every frame (money, packets on the cables, upgrade levels,
// completion), plus the player's taps. Written as JSON, with an SVG chart
// of money over time beside it (one curve per stage).
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"

namespace game {
class UpgradeButton;
}

namespace app {

struct StagePurchase {
    double t = 0;  // seconds since the stage loaded
    std::string type;
    int32_t level = 0;  // the level bought
    int32_t price = 0;
};

struct StageRecord {
    int buildIndex = -1;
    std::string name;
    int32_t level = 0;          // the level number the player sees
    double loadedAt = 0;        // run time at the first frame of the stage
    double startedAt = -1;      // the level started (first press), -1 if never
    double completedAt = -1;    // the target's last cable landed, -1 if never
    double leftAt = -1;         // the next stage took over, -1 while playing
    int32_t moneyAtStart = 0;
    int32_t moneyAtEnd = 0;
    std::vector<std::pair<double, int32_t>> money;  // (seconds since load, money)
    // Every packet on the cables: the station's own and the houses' relays.
    int packetsNormal = 0;
    int packetsBoost = 0;
    int packetsFromStation = 0;
    int taps = 0;
    std::vector<StagePurchase> purchases;
    int cables = 0;
    int cablesTarget = 0;
};

class PacingReport {
public:
    explicit PacingReport(double sampleEvery = 1.0) : sampleEvery_(sampleEvery) {}

    // After every frame.
    void AfterFrame(eng::Engine& e);
    // A tap on the play area by the player (counted for the stage playing).
    void NoteTap();
    // Closes the stage playing (at the end of the run).
    void Finish(eng::Engine& e);

    const std::vector<StageRecord>& stages() const { return stages_; }
    nlohmann::json ToJson() const;
    std::string ToSvg() const;

    // FILE and FILE with its extension replaced by .svg.
    static std::string SvgPathFor(const std::string& jsonPath);
    bool Write(const std::string& jsonPath, std::string& error) const;

private:
    struct Watched {
        eng::Ref<game::UpgradeButton> button;
        int32_t level = 0;
    };
    void BeginStage(eng::Engine& e);
    void Sample(eng::Engine& e, StageRecord& s);

    double sampleEvery_;
    std::vector<StageRecord> stages_;
    int scene_ = -1;  // scenesLoaded() of the stage being recorded
    bool open_ = false;
    double nextSample_ = 0;
    std::vector<Watched> buttons_;
    std::set<std::pair<uint32_t, uint32_t>> packetsSeen_;
    std::set<std::pair<uint32_t, uint32_t>> templates_;
};

}  // namespace app
