/*
 * Emits bursts of particles and moves them until they die. A Play emits the whole burst at once,
 * then Update advances it through Simulate, which ends the effect when both its duration and its
 * particles have run out. The playing flag also decides whether the component gets frame steps, so
 * changes to it go through SetPlaying.
 */
#include "engine/render/particles.h"

#include <cmath>

#include "engine/core/fmath.h"
#include "engine/render/renderer.h"

namespace eng {

ENG_COMPONENT(ParticleSystem)

namespace {
Color Bright(Random& r) {
    static const Color palette[] = {{1, 0.25f, 0.3f, 1}, {1, 0.8f, 0.2f, 1}, {0.3f, 0.85f, 0.4f, 1},
                                    {0.3f, 0.6f, 1, 1},  {0.8f, 0.4f, 1, 1}, {1, 0.55f, 0.15f, 1}};
    return palette[r.Range(0, static_cast<int32_t>(std::size(palette)))];
}
}  // namespace

void ParticleSystem::Play(bool withChildren) {
    if (!withChildren) {
        PlaySelf();
        return;
    }
    std::vector<ParticleSystem*> all;
    GetComponentsInChildren(all, true);
    for (ParticleSystem* p : all) p->PlaySelf();
}

void ParticleSystem::PlaySelf() {
    if (!gameObject()->activeInHierarchy()) return;
    if (!seeded_) {
        // Seeded once, so a replay continues the sequence and its burst differs from the first.
        // The cast through uint32_t keeps a negative seed from sign-extending: -1 becomes
        // 4294967295.
        rng_.Seed(static_cast<uint64_t>(static_cast<uint32_t>(randomSeed)));
        seeded_ = true;
    }
    SetPlaying(true);
    time_ = 0;
    ++playCount_;
    const Transform* t = transform();
    const Vec3 origin = t->position();
    const Quat rot = t->rotation();
    const float spread = glm::radians(std::clamp(spreadAngle, 0.0f, 180.0f));
    // Particles of an earlier burst stay in the list and live on beside the new ones. The order of
    // the random draws in this loop fixes what a given seed looks like.
    for (int32_t i = 0; i < burstCount; ++i) {
        // A direction inside a cone around the object's up axis.
        const float cosA = 1.0f - rng_.value() * (1.0f - Cos(spread));
        const float sinA = std::sqrt(std::max(0.0f, 1.0f - cosA * cosA));
        const float phi = rng_.Range(0.0f, glm::two_pi<float>());
        const Vec3 local{sinA * Cos(phi), cosA, sinA * Sin(phi)};
        Particle p;
        p.position = origin;
        p.velocity = rot * local * startSpeed * rng_.Range(0.6f, 1.0f);
        p.color = randomColor ? Bright(rng_) : startColor;
        p.size = startSize;
        p.lifetime = std::max(0.0f, startLifetime);
        particles_.push_back(p);
    }
}

void ParticleSystem::Stop(bool withChildren) {
    std::vector<ParticleSystem*> all;
    if (withChildren) GetComponentsInChildren(all, true);
    else all.push_back(this);
    // Moving the time to the end makes isEmitting false. Effects with particles still out are
    // ended later by Simulate.
    for (ParticleSystem* p : all) p->time_ = std::max(p->time_, p->duration);
    for (ParticleSystem* p : all)
        if (p->particles_.empty()) p->SetPlaying(false);
}

void ParticleSystem::Clear(bool withChildren) {
    std::vector<ParticleSystem*> all;
    if (withChildren) GetComponentsInChildren(all, true);
    else all.push_back(this);
    for (ParticleSystem* p : all) {
        p->particles_.clear();
        // Before its duration is over, a cleared effect goes on playing with no particles.
        if (p->time_ >= p->duration) p->SetPlaying(false);
    }
}

void ParticleSystem::Simulate(float dt) {
    if (!playing_) return;
    time_ += dt;
    const Vec3 g{0, -gravity, 0};
    for (Particle& p : particles_) {
        p.age += dt;
        // Velocity changes before position: from rest with gravity 9.81 and dt 0.1, a particle
        // falls 0.0981 in the first step.
        p.velocity += g * dt;
        p.position += p.velocity * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
    if (time_ >= duration && particles_.empty()) SetPlaying(false);
}

void ParticleSystem::Awake() {
    RenderWorld& w = engine().Get<RenderWorld>();
    w.Add(w.particleSystems, this, worldSlot_);
    SetFrameStepsIdle(!playing_);
    // Starts this effect alone; systems below it follow their own playOnAwake.
    if (playOnAwake) PlaySelf();
}

void ParticleSystem::SetPlaying(bool playing) {
    playing_ = playing;
    // Most effects (a house's puff, the win's confetti) play once in a
    // stage; the rest of the time their frame step would only find them
    // stopped.
    SetFrameStepsIdle(!playing);
}

void ParticleSystem::Update() { Simulate(engine().deltaTime()); }

void ParticleSystem::OnDestroy() {
    RenderWorld& w = engine().Get<RenderWorld>();
    // The slot was filled by Add in Awake. Remove ignores one that was never filled.
    w.Remove(w.particleSystems, this, worldSlot_);
}

}  // namespace eng
