/*
 * Watches a running game once per frame and turns what it sees into a pacing record per stage,
 * then into JSON and an SVG chart. AfterFrame drives the recording: a new scene closes the open
 * stage and may begin another, and while one is open it compares the scene with what it remembered
 * to find purchases, new packets and completion. Sample adds points to the money curve that ToSvg
 * draws. NoteTap feeds the same open stage from outside. Finish has to come before Write, so that
 * the last stage ends on a fresh money value.
 */
#include "app/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/game_driver.h"
#include "engine/platform/store.h"
#include "game/cables/ConnectionManager.h"
#include "game/cables/LevelManager.h"
#include "game/economy/UpgradeButton.h"
#include "game/energy/EjectEnergy.h"
#include "game/energy/Power.h"
#include "game/frame/GameManager.h"

namespace app {

namespace {

// Builds a fresh list on every call. The raw pointers are used within the frame only; what
// outlasts it is kept as a Ref or as a KeyOf pair.
template <class T>
std::vector<T*> AllOf(eng::Engine& e) {
    std::vector<T*> all;
    e.ComponentsOfType(all);
    return all;
}

// Identity that can stay in a set after the object is gone, because nothing has to follow a
// pointer to compare it.
std::pair<uint32_t, uint32_t> KeyOf(const eng::Object* o) { return {o->RefSlot(), o->RefGen()}; }

// Negative times mean "never happened" in StageRecord, and the JSON shows them as null instead of
// -1.
nlohmann::json TimeOrNull(double t) { return t < 0 ? nlohmann::json(nullptr) : nlohmann::json(t); }

// Works byte by byte, so an ampersand it adds is not escaped again. The cast to unsigned char
// matters where char is signed: without it the bytes of a UTF-8 letter would count as control
// characters and be dropped.
std::string XmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                // Control characters are not allowed in XML 1.0 text.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') out += c;
        }
    }
    return out;
}

// 1, 2 or 5 times a power of ten, giving at most about `ticks` steps.
double NiceStep(double range, int ticks) {
    // Written as a negated test so that NaN also takes this way out, as do zero and negative
    // ranges, whose logarithm would be useless.
    if (!(range > 0)) return 1;
    // For a range of 95 and 8 ticks, raw is 11.875 and p is 10. One times ten is too small, two
    // times ten is enough, so the step is 20.
    const double raw = range / ticks;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * p) return m * p;
    // Reached only if rounding in the logarithm leaves raw a little above ten times p.
    return 10 * p;
}

// One decimal, with a bare ".0" cut off: 12.5 stays "12.5", 12.04 becomes "12".
std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    std::string s = buf;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s;
}

// Thousands are shortened from 10000 on, so 2500 is printed in full while 25000 becomes "25k" and
// 1500000 becomes "1.5M". The size is judged without the sign, so negative money is shortened the
// same way.
std::string TickLabel(double v) {
    const double a = std::fabs(v);
    if (a >= 1e9) return Num(v / 1e9) + "G";
    if (a >= 1e6) return Num(v / 1e6) + "M";
    if (a >= 1e4) return Num(v / 1e3) + "k";
    return Num(v);
}

}  // namespace

// ---------------------------------------------------------------- recording

void PacingReport::BeginStage(eng::Engine& e) {
    StageRecord s;
    s.buildIndex = e.activeSceneBuildIndex();
    s.name = e.activeSceneName();
    s.level = eng::Prefs::GetInt(game::GameManager::cumulativeStagePlayedKey, 1);
    s.loadedAt = e.timeExact();
    s.moneyAtStart = MoneyOf(e);
    stages_.push_back(std::move(s));
    open_ = true;
    // Due at once: AfterFrame goes on to sample in the same call, which gives each curve its point
    // at 0 seconds.
    nextSample_ = e.timeExact();
    buttons_.clear();
    // The levels the buttons have now are the baseline, so upgrades already owned when the stage
    // loads are not taken for purchases.
    for (game::UpgradeButton* b : AllOf<game::UpgradeButton>(e)) buttons_.push_back({b, b->upgradeLevel});
    // Both sets belong to one stage. An empty templates_ also tells AfterFrame to collect the
    // templates again.
    packetsSeen_.clear();
    templates_.clear();
}

// Call it after the frame has run, once per frame: purchases, packets and completion are found by
// looking at the finished state, and their times are those of the frame that first showed them.
void PacingReport::AfterFrame(eng::Engine& e) {
    if (e.scenesLoaded() != scene_) {
        // A scene without the level bookkeeping (the boot scene) is not a stage.
        if (open_) {
            StageRecord& prev = stages_.back();
            prev.leftAt = e.timeExact();
            open_ = false;
        }
        // Stored before the level manager is looked up, so a scene is judged once, on the first
        // frame after it loads. Without a manager then, nothing is recorded until the next scene.
        scene_ = e.scenesLoaded();
        if (game::LevelManager::instance.get()) BeginStage(e);
    }
    if (!open_) return;
    // The reference stays good for the rest of the call because only BeginStage adds to stages_,
    // and that has already run.
    StageRecord& s = stages_.back();
    const double now = e.timeExact();

    // Set once, on the first frame the level is seen active; later changes of isLevelActive do not
    // move it.
    if (s.startedAt < 0)
        if (game::GameManager* gm = game::GameManager::instance.get(); gm && gm->isLevelActive) s.startedAt = now;
    if (game::LevelManager* lm = game::LevelManager::instance.get()) {
        s.cables = static_cast<int>(lm->Connected.size());
        s.cablesTarget = lm->maxConnectCount;
        // A target of 0 is not a goal: without that test a stage whose target is not set yet would
        // complete with 0 cables. The time is kept once set, even if cables are removed later.
        if (s.completedAt < 0 && lm->maxConnectCount > 0 && s.cables >= lm->maxConnectCount) s.completedAt = now;
    }

    // Purchases: a button's level that rose was bought at the price of the
    // level it rose from.
    for (Watched& w : buttons_) {
        game::UpgradeButton* b = w.button.get();
        // A button that no longer exists is skipped, and its earlier purchases stay in the record.
        if (!b) continue;
        // One entry for each level gained, even when several come in one frame. A rise from 2 to 4
        // gives level 3 at costs[2] and level 4 at costs[3], both with the same time. A level
        // outside the price table is recorded at price 0.
        while (b->upgradeLevel > w.level) {
            StagePurchase p;
            p.t = now - s.loadedAt;
            p.type = eng::EnumLabel(b->upgradeType);
            p.level = w.level + 1;
            p.price = w.level >= 0 && w.level < b->MaxLevel() ? b->costs[static_cast<size_t>(w.level)] : 0;
            s.purchases.push_back(std::move(p));
            ++w.level;
        }
        // Follows a level that went down as well, so that buying it again counts as a new
        // purchase.
        w.level = b->upgradeLevel;
    }

    // Packets: every clone of a packet template seen on the cables, once.
    if (templates_.empty())
        for (game::EjectEnergy* ej : AllOf<game::EjectEnergy>(e))
            if (game::Power* t = ej->power.get()) templates_.insert(KeyOf(t));
    // Insert reports whether the key was new, so a packet is counted on the first frame it is seen
    // and its kind and emitter are read at that moment. The templates are skipped because they are
    // only the originals the packets are cloned from.
    for (game::Power* p : AllOf<game::Power>(e)) {
        if (templates_.count(KeyOf(p)) || !packetsSeen_.insert(KeyOf(p)).second) continue;
        // The station's emitter is the one that emits on its own; houses relay.
        const eng::Transform* parent = p->transform()->parent();
        const game::EjectEnergy* from = parent ? parent->gameObject()->GetComponentInParent<game::EjectEnergy>() : nullptr;
        if (from && from->idlingPower) ++s.packetsFromStation;
        if (p->currentPower == game::Power::ElectricalCurrent::Boost)
            ++s.packetsBoost;
        else
            ++s.packetsNormal;
    }

    // The small tolerance keeps a time that falls just short of the mark through rounding from
    // waiting another frame. A long frame that passes several marks takes one sample, and the loop
    // then moves the mark beyond now. This needs a sampleEvery_ above zero, or the loop would not
    // end.
    if (now + 1e-9 >= nextSample_) {
        Sample(e, s);
        while (nextSample_ <= now + 1e-9) nextSample_ += sampleEvery_;
    }
}

// A second sample at the same time replaces the value of the first, so Finish on a frame that was
// just sampled does not add a double point to the curve.
void PacingReport::Sample(eng::Engine& e, StageRecord& s) {
    const int32_t m = MoneyOf(e);
    const double t = e.timeExact() - s.loadedAt;
    if (!s.money.empty() && std::fabs(s.money.back().first - t) < 1e-9)
        s.money.back().second = m;
    else
        s.money.emplace_back(t, m);
    s.moneyAtEnd = m;
}

// Taps outside a stage are dropped. A tap noted before AfterFrame has seen a new scene still goes
// to the stage before it.
void PacingReport::NoteTap() {
    if (open_) ++stages_.back().taps;
}

// Leaves leftAt at -1, since no other stage took over. A second call does nothing.
void PacingReport::Finish(eng::Engine& e) {
    if (!open_) return;
    Sample(e, stages_.back());
    open_ = false;
}

// ---------------------------------------------------------------- output

nlohmann::json PacingReport::ToJson() const {
    nlohmann::json stages = nlohmann::json::array();
    for (const StageRecord& s : stages_) {
        nlohmann::json money = nlohmann::json::array();
        // Times are rounded to milliseconds, 1.23456 to 1.235. The pair becomes a two-element
        // array, time first, because its first value is a number and not a key.
        for (auto& [t, m] : s.money) money.push_back({std::round(t * 1000) / 1000, m});
        nlohmann::json purchases = nlohmann::json::array();
        for (const StagePurchase& p : s.purchases)
            purchases.push_back({{"t", std::round(p.t * 1000) / 1000}, {"type", p.type}, {"level", p.level}, {"price", p.price}});
        // A stage that was never left ends at its last sample: loaded at 30 with a last point at
        // 12.4 gives 42.4, so 12.4 seconds in the stage.
        const double end = s.leftAt >= 0 ? s.leftAt : s.loadedAt + (s.money.empty() ? 0 : s.money.back().first);
        // Each packet is either normal or boost, so packetsSent is their sum. fromStation counts
        // some of those same packets again and is left out of it.
        stages.push_back({
            {"buildIndex", s.buildIndex},
            {"name", s.name},
            {"level", s.level},
            {"loadedAt", s.loadedAt},
            {"startedAt", TimeOrNull(s.startedAt)},
            {"completedAt", TimeOrNull(s.completedAt)},
            {"leftAt", TimeOrNull(s.leftAt)},
            {"completed", s.completedAt >= 0},
            {"timeToComplete", s.completedAt >= 0 ? nlohmann::json(s.completedAt - s.loadedAt) : nlohmann::json(nullptr)},
            {"secondsInStage", end - s.loadedAt},
            {"cables", s.cables},
            {"cablesTarget", s.cablesTarget},
            {"moneyAtStart", s.moneyAtStart},
            {"moneyAtEnd", s.moneyAtEnd},
            {"money", money},
            {"packetsSent", s.packetsNormal + s.packetsBoost},
            {"packets", {{"normal", s.packetsNormal}, {"boost", s.packetsBoost}, {"fromStation", s.packetsFromStation}}},
            {"taps", s.taps},
            {"purchases", purchases},
        });
    }
    return {{"sampleEvery", sampleEvery_}, {"stages", stages}};
}

std::string PacingReport::ToSvg() const {
    // Layout: plot on the left, legend in a column on the right that grows
    // the picture downward when many stages were played.
    constexpr double kW = 1160, kPlotL = 80, kPlotT = 50, kPlotW = 640, kPlotH = 400;
    constexpr double kLegendX = kPlotL + kPlotW + 30, kRow = 18;
    // The plot needs 520 and the legend 80 plus 18 per stage, so the picture starts to grow at 25
    // stages, to 530.
    const double height = std::max(kPlotT + kPlotH + 70, kPlotT + 10 + kRow * static_cast<double>(stages_.size()) + 20);

    // Starting from 0 keeps zero on both axes, and minM goes below it only when money was
    // negative.
    double maxT = 0, maxM = 0, minM = 0;
    for (const StageRecord& s : stages_)
        for (auto& [t, m] : s.money) {
            maxT = std::max(maxT, t);
            maxM = std::max(maxM, static_cast<double>(m));
            minM = std::min(minM, static_cast<double>(m));
        }
    // The axes end on whole steps. With maxT 95 the step is 20 and tMax 100; with money from -30
    // to 250 the step is 50 and the axis runs from -50 to 300. Taking at least one step keeps X
    // and Y from dividing by zero when there is no data.
    const double tStep = NiceStep(maxT > 0 ? maxT : 1, 8);
    const double tMax = std::max(tStep, std::ceil(maxT / tStep) * tStep);
    const double mStep = NiceStep(maxM - minM > 0 ? maxM - minM : 1, 6);
    const double mMin = std::floor(minM / mStep) * mStep;
    const double mMax = std::max(mMin + mStep, std::ceil(maxM / mStep) * mStep);
    auto X = [&](double t) { return kPlotL + t / tMax * kPlotW; };
    // SVG y grows downward, so the money is subtracted from the bottom edge: mMin lands at 450 and
    // mMax at 50.
    auto Y = [&](double m) { return kPlotT + kPlotH - (m - mMin) / (mMax - mMin) * kPlotH; };

    static const char* kColours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                     "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};
    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kW << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << kW << ' ' << height << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    o << "<rect x=\"0\" y=\"0\" width=\"" << kW << "\" height=\"" << height << "\" fill=\"white\"/>\n";
    o << "<text x=\"" << kPlotL << "\" y=\"28\" font-size=\"16\">Money over time, per stage</text>\n";

    // Grid, ticks and axes.
    o << "<g stroke=\"#e0e0e0\">\n";
    // The tolerance keeps the last line when repeated adding has carried t slightly past tMax. The
    // label loops below use the same steps, so each label sits at its line.
    for (double t = 0; t <= tMax + 1e-9; t += tStep)
        o << "<line x1=\"" << X(t) << "\" y1=\"" << kPlotT << "\" x2=\"" << X(t) << "\" y2=\"" << kPlotT + kPlotH << "\"/>\n";
    for (double m = mMin; m <= mMax + 1e-9; m += mStep)
        o << "<line x1=\"" << kPlotL << "\" y1=\"" << Y(m) << "\" x2=\"" << kPlotL + kPlotW << "\" y2=\"" << Y(m) << "\"/>\n";
    o << "</g>\n";
    o << "<g fill=\"#333\">\n";
    for (double t = 0; t <= tMax + 1e-9; t += tStep)
        o << "<text x=\"" << X(t) << "\" y=\"" << kPlotT + kPlotH + 18 << "\" text-anchor=\"middle\">" << TickLabel(t)
          << "</text>\n";
    for (double m = mMin; m <= mMax + 1e-9; m += mStep)
        o << "<text x=\"" << kPlotL - 8 << "\" y=\"" << Y(m) + 4 << "\" text-anchor=\"end\">" << TickLabel(m)
          << "</text>\n";
    o << "<text x=\"" << kPlotL + kPlotW / 2 << "\" y=\"" << kPlotT + kPlotH + 42
      << "\" text-anchor=\"middle\">seconds since the stage loaded</text>\n";
    o << "<text x=\"20\" y=\"" << kPlotT + kPlotH / 2 << "\" text-anchor=\"middle\" transform=\"rotate(-90 20 "
      << kPlotT + kPlotH / 2 << ")\">money</text>\n";
    o << "</g>\n";
    o << "<g stroke=\"#333\" stroke-width=\"1.5\">\n";
    o << "<line x1=\"" << kPlotL << "\" y1=\"" << kPlotT + kPlotH << "\" x2=\"" << kPlotL + kPlotW << "\" y2=\""
      << kPlotT + kPlotH << "\"/>\n";
    o << "<line x1=\"" << kPlotL << "\" y1=\"" << kPlotT << "\" x2=\"" << kPlotL << "\" y2=\"" << kPlotT + kPlotH
      << "\"/>\n";
    o << "</g>\n";

    // One curve and one legend row per stage.
    for (size_t i = 0; i < stages_.size(); ++i) {
        const StageRecord& s = stages_[i];
        constexpr size_t kColourCount = sizeof kColours / sizeof *kColours;
        const char* colour = kColours[i % kColourCount];
        // Past ten stages the colours come round again, dashed differently.
        static const char* kDashes[] = {"", "6 3", "2 2", "8 3 2 3"};
        // Stage index 12 gets the third colour with the second dash pattern. Colour and dash
        // together repeat after 40 stages.
        const char* dash = kDashes[(i / kColourCount) % (sizeof kDashes / sizeof *kDashes)];
        const std::string dashAttr = *dash ? std::string(" stroke-dasharray=\"") + dash + "\"" : std::string();
        // Stage names come from the scene, so the label goes through XmlEscape in both places it
        // is written.
        const std::string label = "level " + std::to_string(s.level) + ": " + s.name + " (scene " +
                                  std::to_string(s.buildIndex) + ")" +
                                  (s.completedAt >= 0 ? ", " + Num(s.completedAt - s.loadedAt) + " s" : ", not completed");
        o << "<g>\n<title>" << XmlEscape(label) << "</title>\n";
        if (!s.money.empty()) {
            o << "<polyline fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"2\"" << dashAttr << " points=\"";
            for (auto& [t, m] : s.money) o << X(t) << ',' << Y(m) << ' ';
            o << "\"/>\n";
        }
        const double y = kPlotT + 10 + kRow * static_cast<double>(i);
        o << "<line x1=\"" << kLegendX << "\" y1=\"" << y << "\" x2=\"" << kLegendX + 24 << "\" y2=\"" << y
          << "\" stroke=\"" << colour << "\" stroke-width=\"3\"" << dashAttr << "/>\n";
        o << "<text x=\"" << kLegendX + 30 << "\" y=\"" << y + 4 << "\">" << XmlEscape(label) << "</text>\n";
        o << "</g>\n";
    }
    o << "</svg>\n";
    return o.str();
}

// "out/run.json" gives "out/run.svg", "run.d/pacing" gives "run.d/pacing.svg" and "a.svg" gives
// "a.svg.svg". Without a slash, npos + 1 wraps to 0, so the hidden-file test also works for a bare
// ".name".
std::string PacingReport::SvgPathFor(const std::string& jsonPath) {
    const size_t slash = jsonPath.find_last_of('/');
    const size_t dot = jsonPath.find_last_of('.');
    // No extension, a dotted folder, a hidden file's leading dot, or a name
    // that is already .svg (the chart must not replace the JSON): append.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1 ||
        jsonPath.compare(dot, std::string::npos, ".svg") == 0)
        return jsonPath + ".svg";
    return jsonPath.substr(0, dot) + ".svg";
}

bool PacingReport::Write(const std::string& jsonPath, std::string& error) const {
    auto put = [&](const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushed before the check, because a full disk may show only when the buffered text is
        // really written.
        out.flush();
        if (!out) {
            error = "cannot write the report to \"" + path + "\"";
            return false;
        }
        return true;
    };
    // The chart is written only after the JSON succeeded, and error names the file that failed.
    return put(jsonPath, ToJson().dump(2) + "\n") && put(SvgPathFor(jsonPath), ToSvg());
}

}  // namespace app
