#pragma once
// Particle effects: a burst of simple particles (confetti, a puff of dust).
// The simulation is data only; the GPU side draws `particles()`.
#include <cstdint>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/reflect.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"

namespace eng {

struct Particle {
    Vec3 position{0, 0, 0};  // world space
    Vec3 velocity{0, 0, 0};
    Color color{1, 1, 1, 1};
    float size = 0.1f;
    float age = 0;
    float lifetime = 1;
};

class ParticleSystem : public Component {
public:
    float duration = 1;        // seconds the effect counts as playing after a Play
    int32_t burstCount = 30;   // particles emitted by each Play
    float startLifetime = 1;
    float startSpeed = 5;
    float startSize = 0.1f;
    Color startColor{1, 1, 1, 1};
    bool randomColor = false;  // each particle a random bright colour (confetti)
    float spreadAngle = 30;    // degrees around the object's up axis
    float gravity = 9.81f;     // downward acceleration
    bool playOnAwake = false;
    int32_t randomSeed = 1;
    std::string materialName = "";

    template <class V> void Fields(V& v) {
        v("duration", duration);
        v("burstCount", burstCount);
        v("startLifetime", startLifetime);
        v("startSpeed", startSpeed);
        v("startSize", startSize);
        v("startColor", startColor);
        v("randomColor", randomColor);
        v("spreadAngle", spreadAngle);
        v("gravity", gravity);
        v("playOnAwake", playOnAwake);
        v("randomSeed", randomSeed);
        v("material", materialName);
        v("playCount", playCount_, Shown);
    }

    // Emits a burst and plays for `duration`. An effect that is already
    // playing starts over with a new burst. With children, every particle
    // system below this object plays as well. An effect whose object is not
    // active in the scene does not play, as it is not simulated.
    void Play(bool withChildren = true);
    // Stops emitting; particles already out live out their lifetime.
    void Stop(bool withChildren = true);
    void Clear(bool withChildren = true);

    // Playing from a Play until its duration is over and its last particle
    // has died, or a Stop.
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return playing_ && time_ < duration; }
    int32_t playCount() const { return playCount_; }
    float time() const { return time_; }
    const std::vector<Particle>& particles() const { return particles_; }

    // Advances the simulation; the engine's frame step calls it.
    void Simulate(float dt);

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void PlaySelf();
    void SetPlaying(bool playing);
    // The effect has its own generator: a burst of confetti must not move
    // the game's random sequence.
    Random rng_;
    bool seeded_ = false;
    bool playing_ = false;
    float time_ = 0;
    int32_t playCount_ = 0;
    std::vector<Particle> particles_;
    friend class RenderWorld;
    RenderWorld::Slot worldSlot_;
};

}  // namespace eng
