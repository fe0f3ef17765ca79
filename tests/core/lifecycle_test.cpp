/*
 * Steps an engine by hand, one frame at a time, and checks what happens to objects and components:
 * the order of their steps, delayed destruction, routines, cloning, events, scene changes and
 * poses, with a few plain checks of random numbers and rotations. A recording component appends
 * its steps to one global log. Tests clear that log just before the action they measure, then
 * compare it whole, so an extra step fails as surely as a lost one. Each fixture test gets its own
 * engine, but the globals outlive it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"

using namespace eng;

namespace {

std::vector<std::string> gLog;
// Overwritten by each recorder that wakes and not reset between tests, so it means something only
// after an Awake in the same test.
Vec3 gLastAwakePosition{};

// Records every lifecycle step it receives as "<object>.<step>".
struct Recorder : Component {
    int32_t value = 0;
    Ref<Transform> target;
    Ref<GameObject> other;
    std::vector<Ref<Transform>> list;
    // Lets a test act from inside a step. It is not among the values Fields visits, unlike the
    // four above it.
    std::function<void(Recorder&)> onUpdate;
    std::function<void(Recorder&)> onAwake;
    template <class V>
    void Fields(V& v) {
        v("value", value);
        v("target", target);
        v("other", other);
        v("list", list);
    }
    // The entry carries the object's name only, so a clone named like its source logs the same
    // text. Tests tell the two apart by clearing the log in between.
    void Note(const char* step) { gLog.push_back(name() + "." + step); }
    void Awake() override {
        Note("Awake");
        // Taken during Awake itself, so it shows whether the pose was already set by then.
        gLastAwakePosition = transform()->position();
        if (onAwake) onAwake(*this);
    }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override {
        Note("Update");
        // Runs after the note, so whatever the hook causes is logged behind this object's own
        // "Update".
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
};
ENG_COMPONENT(Recorder)

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override { gLog.clear(); }
    Engine e;
    // On an active object the component wakes and is enabled inside AddComponent, so both entries
    // are in the log when this returns.
    Recorder* Make(const std::string& n, Transform* parent = nullptr) {
        return e.CreateObject(n, parent)->AddComponent<Recorder>();
    }
};

TEST_F(CoreTest, StepsRunInFrameOrder) {
    Make("A");
    Make("B");
    EXPECT_EQ(gLog, (std::vector<std::string>{"A.Awake", "A.OnEnable", "B.Awake", "B.OnEnable"}));
    gLog.clear();
    e.Frame(0.1f);
    // Each phase goes through all objects before the next phase begins: B starts before A has its
    // first update.
    EXPECT_EQ(gLog, (std::vector<std::string>{"A.Start", "B.Start", "A.Update", "B.Update", "A.LateUpdate",
                                              "B.LateUpdate"}));
}

TEST_F(CoreTest, ObjectCreatedMidFrameStartsNextFrame) {
    Recorder* a = Make("A");
    // Gets A's Start out of the way, so the next frame logs only what the hook brings about.
    e.Frame(0.1f);
    bool done = false;
    a->onUpdate = [this, &done](Recorder&) {
        // exchange returns the old flag, false the first time only, so the later frame does not
        // create a second C.
        if (!std::exchange(done, true)) Make("C");
    };
    gLog.clear();
    e.Frame(0.1f);
    // C wakes at once but gets neither Update nor LateUpdate in this frame, because its Start
    // comes first and waits for the next one.
    EXPECT_EQ(gLog, (std::vector<std::string>{"A.Update", "C.Awake", "C.OnEnable", "A.LateUpdate"}));
    gLog.clear();
    e.Frame(0.1f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"C.Start", "A.Update", "C.Update", "A.LateUpdate", "C.LateUpdate"}));
}

TEST_F(CoreTest, DestroyTakesEffectAtEndOfFrameAndRefReadsNoneAfter) {
    Recorder* a = Make("A");
    Recorder* b = Make("B");
    e.Frame(0.1f);
    Ref<Recorder> ref(b);
    bool done = false;
    a->onUpdate = [&](Recorder&) {
        if (std::exchange(done, true)) return;
        e.Destroy(b->gameObject());
        EXPECT_TRUE(ref);  // still alive for the rest of this frame
    };
    gLog.clear();
    e.Frame(0.1f);
    // B is destroyed during A's update, yet still has its own Update and LateUpdate. Disable and
    // destroy follow once all late updates are done.
    EXPECT_EQ(gLog, (std::vector<std::string>{"A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate", "B.OnDisable",
                                              "B.OnDestroy"}));
    EXPECT_FALSE(ref);
    EXPECT_EQ(e.Find("B"), nullptr);
}

TEST_F(CoreTest, DelayedDestroyHappensInTheFrameItIsDue) {
    Recorder* a = Make("A");
    Ref<Recorder> ref(a);
    e.Destroy(a->gameObject(), 0.25f);
    int frames = 0;
    // The cap of 10 ends the loop if the object never goes; the count below then fails instead of
    // the test hanging.
    while (ref && frames < 10) {
        e.Frame(0.1f);
        ++frames;
    }
    EXPECT_EQ(frames, 3);  // due at 0.25: frame times 0.1, 0.2, 0.3
}

TEST_F(CoreTest, InactiveObjectWaitsForItsCreationStep) {
    GameObject* go = e.CreateObject("A");
    // Must come before AddComponent, which would otherwise wake the recorder on the spot.
    go->SetActive(false);
    go->AddComponent<Recorder>();
    e.Frame(0.1f);
    EXPECT_TRUE(gLog.empty());
    go->SetActive(true);
    // SetActive itself runs the held-back Awake and OnEnable, before any frame; Start still waits
    // for the next frame.
    EXPECT_EQ(gLog, (std::vector<std::string>{"A.Awake", "A.OnEnable"}));
    gLog.clear();
    e.Frame(0.1f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"A.Start", "A.Update", "A.LateUpdate"}));
}

TEST_F(CoreTest, DeactivatingParentStopsChildStepsAndRoutines) {
    Recorder* parent = Make("P");
    Recorder* child = Make("C", parent->transform());
    int ticks = 0;
    // The counter is passed as an argument, not captured. The lambda object dies at the end of
    // this statement while the coroutine lives on, so a capture would dangle; the reference
    // parameter is kept in the coroutine's own frame.
    child->StartRoutine([](int& t) -> Routine {
        for (;;) {
            ++t;
            co_await NextFrame();
        }
    }(ticks));
    EXPECT_EQ(ticks, 1);  // runs up to its first wait at once
    e.Frame(0.1f);
    EXPECT_EQ(ticks, 2);
    gLog.clear();
    parent->gameObject()->SetActive(false);
    // The child is told too, after its parent, though only the parent was switched off.
    EXPECT_EQ(gLog, (std::vector<std::string>{"P.OnDisable", "C.OnDisable"}));
    EXPECT_FALSE(child->gameObject()->activeInHierarchy());
    gLog.clear();
    e.Frame(0.1f);
    EXPECT_TRUE(gLog.empty());
    EXPECT_EQ(ticks, 2);
    // The routine is dropped, not paused: nothing is left to resume.
    EXPECT_EQ(e.routineCount(), 0u);
}

TEST_F(CoreTest, RoutineWaitResumesInTheFrameThatReachesIt) {
    struct Case {
        double wait;
        float dt;
        int frame;  // frames after the start in which it resumes
    };
    // The waits of 0.2 and 1.0 end exactly on a frame, so time that summed up a hair short would
    // resume one frame late. A wait of 0 still gives up the rest of the current step and resumes
    // in frame 1.
    for (Case c : {Case{0.25, 0.1f, 3}, Case{0.2, 0.1f, 2}, Case{0.0, 0.1f, 1}, Case{1.0, 1.0f / 60, 60}}) {
        // A new engine for each case, so no time or routine carries over from the one before.
        Engine local;
        auto* r = local.CreateObject("R")->AddComponent<Recorder>();
        int resumedAt = -1;
        int frame = 0;
        r->StartRoutine([](double w, int& at, int& f) -> Routine {
            co_await Wait(w);
            at = f;
        }(c.wait, resumedAt, frame));
        // The routine holds a reference to this counter and reads it inside Frame, before the
        // increment, so it stores the number of the frame that resumed it. The counter must
        // therefore outlive the loop.
        for (frame = 1; frame <= 100 && resumedAt < 0; ++frame) local.Frame(c.dt);
        EXPECT_EQ(resumedAt, c.frame) << "wait " << c.wait << " dt " << c.dt;
    }
}

TEST_F(CoreTest, StoppedRoutineNeverResumes) {
    Recorder* r = Make("R");
    bool after = false;
    RoutineHandle h = r->StartRoutine([](bool& a) -> Routine {
        co_await Wait(0.1);
        a = true;
    }(after));
    r->StopRoutine(h);
    // Five frames reach 0.5, well past the wait of 0.1, so a routine still alive would have set
    // the flag.
    for (int i = 0; i < 5; ++i) e.Frame(0.1f);
    EXPECT_FALSE(after);
}

TEST_F(CoreTest, InstantiateRemapsReferencesIntoTheCloneOnly) {
    Recorder* root = Make("Root");
    GameObject* child = e.CreateObject("Child", root->transform());
    GameObject* outside = e.CreateObject("Outside");
    root->value = 42;
    root->target = child->transform();
    root->other = outside;
    // One reference into the copied tree and one out of it, so the list is checked element by
    // element like the single fields.
    root->list = {child->transform(), outside->transform()};
    gLog.clear();
    GameObject* clone = e.Instantiate(root->gameObject(), Vec3(1, 2, 3), Quat(1, 0, 0, 0));
    auto* c = clone->GetComponent<Recorder>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(gLog, (std::vector<std::string>{"Root.Awake", "Root.OnEnable"}));  // at once
    EXPECT_EQ(c->value, 42);
    // The child was copied along with the root, so the reference moves to the copy's child. The
    // object outside the tree was not copied, so references to it stay as they were.
    EXPECT_EQ(c->target.get(), clone->transform()->GetChild(0));
    EXPECT_EQ(c->other.get(), outside);
    ASSERT_EQ(c->list.size(), 2u);
    EXPECT_EQ(c->list[0].get(), clone->transform()->GetChild(0));
    EXPECT_EQ(c->list[1].get(), outside->transform());
    EXPECT_EQ(clone->transform()->position(), Vec3(1, 2, 3));
}

namespace {
struct Plain : Component {
    int32_t n = 0;
    template <class V> void Fields(V& v) { v("n", n); }
};
ENG_COMPONENT(Plain)
struct Note : Component {
    std::string text;
    template <class V> void Fields(V& v) { v("text", text); }
};
ENG_COMPONENT(Note)
}  // namespace

// A destroyed object's text storage goes to the next clone that needs room,
// also when a component without such fields sits before it on the object
// (those are passed over once their class is known to have none).
TEST_F(CoreTest, ADestroyedObjectsTextStorageServesTheNextClone) {
    GameObject* source = e.CreateObject("Source");
    // Put before the text component on both objects, so the search for reusable storage has to get
    // past it. Rounds after the first meet a class already seen.
    source->AddComponent<Plain>();
    source->AddComponent<Note>()->text = std::string(60, 's');
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        GameObject* gone = e.CreateObject("Gone");
        gone->AddComponent<Plain>();
        Note* note = gone->AddComponent<Note>();
        // Longer than the 60 characters the clone needs, so the clone's text fits this buffer
        // without a new allocation. Both lengths are too long for the usual in-object short
        // string.
        note->text = std::string(200, 'g');
        // Kept only to compare addresses; the text it points to must not be read once the object
        // is gone.
        const char* storage = note->text.data();
        e.Destroy(gone);
        e.Frame(0.1f);
        GameObject* clone = e.Instantiate(source);
        EXPECT_EQ(clone->GetComponent<Note>()->text, std::string(60, 's'));
        EXPECT_EQ(clone->GetComponent<Note>()->text.data(), storage);
        e.Destroy(clone);
        e.Frame(0.1f);
    }
}

TEST_F(CoreTest, InstantiateAwakeSeesFinalPose) {
    Recorder* root = Make("Root");
    e.Instantiate(root->gameObject(), Vec3(5, 0, 0), Quat(1, 0, 0, 0));
    // Root's own Awake wrote this variable first. The clone woke later, so the value is the
    // clone's.
    EXPECT_EQ(gLastAwakePosition, Vec3(5, 0, 0));
}

struct Listener : Component {
    // Must be set before any event is raised, since the handlers write through it unchecked.
    std::vector<std::string>* log = nullptr;
    void OnA() { log->push_back(name() + ".A"); }
    void OnB() { log->push_back(name() + ".B"); }
};

TEST_F(CoreTest, EventRaiseUsesTheListAsItStoodAndRemovesByIdentity) {
    auto* x = e.CreateObject("X")->AddComponent<Listener>();
    auto* y = e.CreateObject("Y")->AddComponent<Listener>();
    std::vector<std::string> log;
    x->log = y->log = &log;
    Event<> ev;
    ev.Add(x, &Listener::OnA);
    ev.Add(y, &Listener::OnA);
    // A handler's identity is owner and method together: x is in the list, but with OnA.
    ev.Remove(x, &Listener::OnB);  // absent: nothing happens
    ev.Remove(y, &Listener::OnB);
    EXPECT_EQ(ev.HandlerCount(), 2u);
    // A handler that removes the next one and adds another: both changes wait.
    auto tok = ev.Add([&] {
        ev.Remove(y, &Listener::OnA);
        ev.Add(x, &Listener::OnB);
        log.push_back("lambda");
    });
    ev.Raise();
    // Y had its turn before the lambda removed it, and the X.B added during the raise is not
    // called until the next one.
    EXPECT_EQ(log, (std::vector<std::string>{"X.A", "Y.A", "lambda"}));
    log.clear();
    ev.Remove(tok);
    ev.Raise();
    EXPECT_EQ(log, (std::vector<std::string>{"X.A", "X.B"}));
}

TEST_F(CoreTest, EventSkipsHandlersWhoseOwnerIsGone) {
    auto* x = e.CreateObject("X")->AddComponent<Listener>();
    std::vector<std::string> log;
    x->log = &log;
    Event<> ev;
    ev.Add(x, &Listener::OnA);
    e.Destroy(x->gameObject());
    e.Frame(0.1f);
    ev.Raise();
    // Nobody removed the handler; the raise finds its owner gone and drops it, which brings the
    // count to 0.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(ev.HandlerCount(), 0u);
}

// Long lists are indexed and close their gaps later; every list must still
// behave as the plain list it stands for: handlers in the order added, a
// removal taking the first of its identity, duplicates one at a time,
// handlers of a destroyed owner dropped. Random adds, removes, raises and
// destroys, checked against that plain list at every step, at lengths on
// both sides of the indexing.
TEST_F(CoreTest, EventListsOfAnyLengthBehaveAsAPlainList) {
    // One handler in the plain list. Owners from 0 up index the listeners; step 7's lambda is
    // stored as -8 and read back as -1 - (-8) = 7, which gives "T7". The token counts for lambdas
    // only.
    struct Entry {
        int owner;  // below 0: a lambda, -1 - the step that added it
        bool b;
        Event<>::Token token;
    };
    for (int owners : {3, 40, 300}) {
        SCOPED_TRACE("owners: " + std::to_string(owners));
        std::vector<std::string> log;
        std::vector<Listener*> who;
        std::vector<bool> alive;
        for (int i = 0; i < owners; ++i) {
            who.push_back(e.CreateObject("L" + std::to_string(i))->AddComponent<Listener>());
            who.back()->log = &log;
            alive.push_back(true);
        }
        Event<> ev;
        std::vector<Entry> model;
        // A fixed seed for each size, so a failing step comes up again on the next run.
        std::mt19937 rng(static_cast<uint32_t>(owners));
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
        // Destroyed listeners leave dangling pointers in the array, so only live ones may be
        // picked. After 100 misses it gives up with -1 and the caller skips the step.
        auto liveOwner = [&] {
            for (int tries = 0; tries < 100; ++tries)
                if (int o = pick(owners); alive[static_cast<size_t>(o)]) return o;
            return -1;
        };
        for (int step = 0; step < 4000; ++step) {
            // Out of 100 steps, about 40 add a method, 5 add a lambda, 35 remove a method, 5
            // remove a lambda, 2 destroy an owner and 13 raise. That is some 80 destroys in 4000
            // steps, so the 3 owners soon run out and only lambdas remain.
            const int op = pick(100);
            if (op < 40) {
                const int o = liveOwner();
                if (o < 0) continue;
                const bool b = pick(4) == 0;
                ev.Add(who[static_cast<size_t>(o)], b ? &Listener::OnB : &Listener::OnA);
                model.push_back({o, b, 0});
            } else if (op < 45) {
                const int id = step;
                const auto t = ev.Add([&log, id] { log.push_back("T" + std::to_string(id)); });
                model.push_back({-1 - id, false, t});
            } else if (op < 80) {
                const int o = liveOwner();
                if (o < 0) continue;
                const bool b = pick(4) == 0;
                ev.Remove(who[static_cast<size_t>(o)], b ? &Listener::OnB : &Listener::OnA);
                // Takes the oldest match only, leaving later duplicates in place. With no match
                // the model stays as it is, and the count check below holds the event to the same.
                auto it = std::find_if(model.begin(), model.end(),
                                       [&](const Entry& m) { return m.owner == o && m.b == b; });
                if (it != model.end()) model.erase(it);
            } else if (op < 85) {
                std::vector<Event<>::Token> tokens;
                for (const Entry& m : model)
                    if (m.owner < 0) tokens.push_back(m.token);
                if (tokens.empty()) continue;
                const auto t = tokens[static_cast<size_t>(pick(static_cast<int>(tokens.size())))];
                ev.Remove(t);
                std::erase_if(model, [&](const Entry& m) { return m.owner < 0 && m.token == t; });
            } else if (op < 87) {
                const int o = liveOwner();
                if (o < 0) continue;
                // The model keeps this owner's entries for now: the event goes on counting them
                // until the next raise.
                alive[static_cast<size_t>(o)] = false;
                e.Destroy(who[static_cast<size_t>(o)]->gameObject());
                e.Frame(0.1f);
            } else {
                log.clear();
                ev.Raise();
                std::vector<std::string> want;
                for (const Entry& m : model) {
                    if (m.owner < 0)
                        want.push_back("T" + std::to_string(-1 - m.owner));
                    else if (alive[static_cast<size_t>(m.owner)])
                        want.push_back("L" + std::to_string(m.owner) + (m.b ? ".B" : ".A"));
                }
                ASSERT_EQ(log, want) << "step " << step;
                // The raise has just dropped the handlers of destroyed owners, so the model drops
                // them here, before the counts are compared.
                std::erase_if(model, [&](const Entry& m) { return m.owner >= 0 && !alive[static_cast<size_t>(m.owner)]; });
            }
            ASSERT_EQ(ev.HandlerCount(), model.size())
                << "step " << step;
        }
    }
}

TEST_F(CoreTest, SceneLoadKeepsOnlySurvivors) {
    e.build = {{"a", "a.json"}, {"b", "b.json"}};
    e.preparer = [this](const std::string& file, std::vector<std::string>& errors) -> SceneBuilder {
        if (file == "bad.json") {
            errors.push_back("bad.json: /: broken");
            return {};
        }
        // The name is captured by value because the builder runs after this call has returned and
        // its reference parameter may be gone.
        return [this, file] { e.CreateObject("from-" + file)->AddComponent<Recorder>(); };
    };
    ASSERT_TRUE(e.LoadSceneNow(0));
    Recorder* keeper = Make("Keeper");
    // Without this the scene change would take Keeper away, as it does the object made by the
    // first scene.
    e.DontDestroyOnLoad(keeper->gameObject());
    e.Frame(0.1f);
    e.LoadScene(1);
    gLog.clear();
    e.Frame(0.1f);
    EXPECT_EQ(e.activeSceneBuildIndex(), 1);
    EXPECT_EQ(e.activeSceneName(), "b");
    EXPECT_NE(e.Find("Keeper"), nullptr);
    EXPECT_EQ(e.Find("from-a.json"), nullptr);
    EXPECT_NE(e.Find("from-b.json"), nullptr);
    // A scene that fails to prepare leaves the running one alone.
    std::vector<std::string> errors;
    EXPECT_FALSE(e.LoadSceneFileNow("bad.json", &errors));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_NE(e.Find("from-b.json"), nullptr);
    EXPECT_EQ(e.activeSceneBuildIndex(), 1);
}

TEST_F(CoreTest, PathsDisambiguateRepeatedNames) {
    GameObject* root = e.CreateObject("Root");
    e.CreateObject("Item", root->transform());
    GameObject* second = e.CreateObject("Item", root->transform());
    EXPECT_EQ(e.PathOf(second), "Root/Item[1]");
    EXPECT_EQ(e.Find("Root/Item[1]"), second);
    // Indexes count from 0 among siblings of the same name, so two items end at [1]; past that the
    // lookup finds nothing.
    EXPECT_EQ(e.Find("Root/Item[2]"), nullptr);
}

TEST_F(CoreTest, ReparentingKeepsWorldPose) {
    GameObject* a = e.CreateObject("A");
    a->transform()->SetLocalPosition({10, 0, 0});
    a->transform()->SetLocalRotation(EulerDegrees({0, 90, 0}));
    a->transform()->SetLocalScale({2, 2, 2});
    GameObject* b = e.CreateObject("B");
    b->transform()->SetPosition({1, 2, 3});
    // With true the local values are recomputed: under a parent scaled by 2, a world scale of 1
    // needs a local scale of 0.5.
    b->transform()->SetParent(a->transform(), true);
    Vec3 p = b->transform()->position();
    EXPECT_NEAR(p.x, 1, 1e-5);
    EXPECT_NEAR(p.y, 2, 1e-5);
    EXPECT_NEAR(p.z, 3, 1e-5);
    EXPECT_NEAR(b->transform()->lossyScale().x, 1, 1e-5);
    b->transform()->SetParent(nullptr, false);
    // The height alone shows it: world y 2 became local y 1 under A, and that 1 is now read as a
    // world value.
    EXPECT_NE(b->transform()->position(), p);  // local values kept instead
}

TEST(RandomTest, RangesAndSeeds) {
    Random a(7), b(7);
    for (int i = 0; i < 1000; ++i) {
        int32_t x = a.Range(3, 6);
        EXPECT_EQ(x, b.Range(3, 6));
        EXPECT_GE(x, 3);
        EXPECT_LT(x, 6);
        float f = a.Range(0.5f, 1.5f);
        // The result is not needed, but the draw is: it keeps b level with a, so the next integers
        // can be compared.
        b.Range(0.5f, 1.5f);
        EXPECT_GE(f, 0.5f);
        EXPECT_LE(f, 1.5f);
    }
    // An empty range gives its lower bound.
    EXPECT_EQ(a.Range(4, 4), 4);
}

TEST(MathTest, LookRotationAndEuler) {
    Quat q = LookRotation({1, 0, 0});
    Vec3 f = q * kForward;
    EXPECT_NEAR(f.x, 1, 1e-5);
    EXPECT_NEAR(ToEulerDegrees(q).y, 90, 1e-3);
    // There and back again, at a pitch of 30, far from the 90 degrees where different angles
    // describe the same rotation.
    Vec3 e = ToEulerDegrees(EulerDegrees({30, 45, 10}));
    EXPECT_NEAR(e.x, 30, 1e-3);
    EXPECT_NEAR(e.y, 45, 1e-3);
    EXPECT_NEAR(e.z, 10, 1e-3);
}

}  // namespace
