#include "engine/host/web/quality.h"

#include <algorithm>

namespace eng::web {

namespace {
constexpr double kRefreshMs = 1000.0 / 60.0;
}

const QualityGovernor::Level& QualityGovernor::LevelAt(int index) {
    static const std::array<Level, kLevels> levels{{
        {true, 1.0f},
        {false, 1.0f},
        {false, 0.75f},
        {false, 0.5f},
        {false, 1.0f / 3.0f},  // 3x screens: one pixel per CSS pixel
    }};
    return levels[static_cast<size_t>(std::clamp(index, 0, kLevels - 1))];
}

double QualityGovernor::Fill(int index) const {
    const Level& l = LevelAt(index);
    const double scale = std::max(l.scale, floor_);
    // Multisampling about doubles the fill (and its resolve).
    return scale * scale * (l.multisample ? 2.0 : 1.0);
}

double IntendedFrameMs(int vSyncCount, int targetFrameRate) {
    if (vSyncCount > 0) return vSyncCount * kRefreshMs;
    if (targetFrameRate > 0) return std::max(kRefreshMs, 1000.0 / targetFrameRate);
    return kRefreshMs;
}

void QualityGovernor::StartWindow(int settle) {
    settle_ = settle;
    settleMs_ = 0;
    count_ = 0;
    windowMs_ = 0;
}

void QualityGovernor::Restart() { StartWindow(kSettleFrames); }

void QualityGovernor::Pin(int level) {
    pinned_ = level >= 0;
    if (pinned_) level_ = std::clamp(level, 0, kLevels - 1);
    // A level chosen by hand is no start to climb from quickly.
    climbing_ = false;
    goodWindows_ = 0;
    trial_ = false;
    StartWindow(kSettleFrames);
}

namespace {
double Median(std::array<double, 64>& values, int count) {
    auto* first = values.data();
    std::nth_element(first, first + count / 2, first + count);
    return first[count / 2];
}
}  // namespace

bool QualityGovernor::Frame(double intervalMs, double intendedMs, double browserMs) {
    if (pinned_) return false;
    if (settle_ > 0) {
        --settle_;
        settleMs_ += intervalMs;
        if (settleMs_ >= kSettleMs) settle_ = 0;
        return false;
    }
    if (count_ < static_cast<int>(intervals_.size())) {
        intervals_[static_cast<size_t>(count_)] = intervalMs;
        browser_[static_cast<size_t>(count_++)] = browserMs;
    }
    windowMs_ += intervalMs;
    const bool full = count_ >= static_cast<int>(intervals_.size()) ||
                      (climbing_ && count_ >= kClimbWindowFrames && windowMs_ >= kClimbWindowMs) ||
                      (count_ >= kWindowFrames && windowMs_ >= kWindowMs) ||
                      (count_ >= kSlowWindowFrames && windowMs_ >= kSlowWindowMs);
    if (!full) return false;

    const double median = Median(intervals_, count_);
    const double browser = Median(browser_, count_);
    lastMedianMs_ = median;
    lastBrowserMs_ = browser;
    StartWindow(0);

    if (median > intendedMs * kOverFactor) {
        goodWindows_ = 0;
        climbing_ = false;
        if (trial_) trialAfter_ = std::min(trialAfter_ * 2, kLongestTrialAfter);
        trial_ = false;
        if (level_ + 1 >= kLevels) return false;
        // Far over, one level a window would leave the player at a few
        // frames a second for many seconds: go on to the first level whose
        // fill should fit, from what each level draws against this one.
        int to = level_ + 1;
        while (to + 1 < kLevels && (Fill(to) >= Fill(level_) || median * Fill(to) / Fill(level_) > intendedMs * kOverFactor)) ++to;
        if (Fill(to) >= Fill(level_)) return false;  // every level below draws the same
        stepsDown_ += to - level_;
        level_ = to;
        StartWindow(kSettleFrames);
        return true;
    }
    trial_ = false;
    // No room: frames barely keep their time here, or the browser's share
    // would not at the next level's pixels (a trial there would be seconds
    // of long tasks on a page without a GPU, and fail).
    int up = level_ - 1;
    while (up > 0 && Fill(up) <= Fill(level_)) --up;
    if (level_ == 0 || median > intendedMs * kRoomFactor || browser * Fill(up) / Fill(level_) > intendedMs * kBrowserShare) {
        goodWindows_ = 0;
        return false;
    }
    if (!climbing_ && ++goodWindows_ < trialAfter_) return false;
    goodWindows_ = 0;
    stepsUp_ += level_ - up;
    level_ = up;
    trial_ = true;
    if (level_ == 0) climbing_ = false;
    StartWindow(kSettleFrames);
    return true;
}

}  // namespace eng::web
