#pragma once
// Components the scene-file tests load, dump and check.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/event.h"
#include "engine/core/reflect.h"

namespace iotest {

enum class Size : int32_t { Small, Large, Huge };

struct IoPeer : eng::Component {
    int32_t value = 0;
    int32_t pings = 0;
    template <class V> void Fields(V& v) { v("value", value); }
    std::string name;
    Size size = Size::Small;
    float gain = 0;
    bool lit = false;
    void Ping() { ++pings; }
    // Operations a binding passes a constant to.
    void Add(int32_t n) { value += n; }
    void Rename(const std::string& n) { name = n; }
    void Resize(Size s) { size = s; }
    void Gain(float g) { gain = g; }
    void Light(bool on) { lit = on; }
};

// One field of every kind, in a fixed order the dump must keep.
struct IoProbe : eng::Component {
    bool flag = false;
    int32_t count = 1;
    float speed = 0.5f;
    std::string label = "probe";
    eng::Vec2 offset{0, 0};
    eng::Vec3 target{0, 0, 0};
    eng::Color tint{1, 1, 1, 1};
    eng::Quat turn{1, 0, 0, 0};
    Size size = Size::Small;
    eng::LayerIndex layerIndex;
    eng::LayerMask mask;
    eng::Ref<eng::Transform> spot;
    eng::Ref<eng::GameObject> thing;
    eng::Ref<IoPeer> peer;
    std::vector<int32_t> costs;
    std::vector<Size> sizes;
    std::vector<eng::Ref<IoPeer>> peers;
    eng::Binding onTap;
    std::vector<eng::Binding> onDone;
    eng::Event<int> changed;
    template <class V> void Fields(V& v) {
        v("flag", flag);
        v("count", count);
        v("speed", speed);
        v("label", label);
        v("offset", offset);
        v("target", target);
        v("tint", tint);
        v("turn", turn);
        v("size", size);
        v("layerIndex", layerIndex);
        v("mask", mask);
        v("spot", spot);
        v("thing", thing);
        v("peer", peer);
        v("costs", costs);
        v("sizes", sizes);
        v("peers", peers);
        v("onTap", onTap);
        v("onDone", onDone);
        v("changed", changed);
    }
};

// A designer table: one price per button.
struct IoShop : eng::Component {
    std::vector<int32_t> prices;
    std::vector<eng::Ref<IoPeer>> buttons;
    template <class V> void Fields(V& v) {
        v("prices", prices);
        v("buttons", buttons);
    }
};

// Counts creation steps, to see that checking a file runs none.
struct IoLife : eng::Component {
    static int awakes;
    template <class V> void Fields(V&) {}
    void Awake() override { ++awakes; }
};

// A scratch assets folder with a build list; removed afterwards.
class Assets {
public:
    explicit Assets(const std::string& tag);
    ~Assets();
    void Write(const std::string& rel, const std::string& text) const;
    std::string dir() const { return dir_.string(); }
    std::string Path(const std::string& rel) const { return (dir_ / rel).string(); }

private:
    std::filesystem::path dir_;
    std::vector<std::string> savedLayers_;
};

}  // namespace iotest
ENG_ENUM(iotest::Size, Small, Large, Huge)
