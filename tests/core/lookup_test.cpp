// Lookups of components by type: the answer a class gives is learnt once and
// kept, so it must be the class's own, whatever was asked before and of
// which other class.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"

using namespace eng;

namespace {

struct Tappable {
    virtual ~Tappable() = default;
    virtual int Tap() = 0;
};

struct Shape : Component {
    int32_t sides = 0;
    template <class V> void Fields(V& v) { v("sides", sides); }
};
ENG_COMPONENT(Shape)

struct Square : Shape {};
ENG_COMPONENT(Square)

// Not registered: a class the tests define on the spot.
struct Tile : Square {};
struct Loner : Component {};

// An interface beside Component, on a registered and an unregistered class.
// Tappable comes first, so its pointer is not the component's.
struct Knob : Tappable, Component {
    int Tap() override { return 7; }
    template <class V> void Fields(V&) {}
};
ENG_COMPONENT(Knob)
struct TapShape : Shape, Tappable {
    int Tap() override { return 9; }
};

TEST(ComponentLookup, EachClassAnswersForItself) {
    Engine e;
    GameObject* mixed = e.CreateObject("Mixed");
    Loner* loner = mixed->AddComponent<Loner>();
    Square* square = mixed->AddComponent<Square>();
    Tile* tile = mixed->AddComponent<Tile>();
    Knob* knob = mixed->AddComponent<Knob>();
    GameObject* plain = e.CreateObject("Plain");
    Shape* shape = plain->AddComponent<Shape>();
    TapShape* tapShape = plain->AddComponent<TapShape>();

    // The same questions twice: the second round reads what the first learnt.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        struct Case {
            const char* what;
            Component* got;
            Component* want;
        };
        const Case cases[] = {
            {"base on mixed", mixed->GetComponent<Shape>(), square},
            {"derived on mixed", mixed->GetComponent<Square>(), square},
            {"unregistered on mixed", mixed->GetComponent<Tile>(), tile},
            {"unregistered plain class", mixed->GetComponent<Loner>(), loner},
            {"base itself", plain->GetComponent<Shape>(), shape},
            {"derived asked of its base", plain->GetComponent<Square>(), nullptr},
            {"unregistered asked of its base", plain->GetComponent<Tile>(), nullptr},
            {"unregistered absent", plain->GetComponent<Loner>(), nullptr},
            {"Component itself", plain->GetComponent<Component>(), shape},
        };
        for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

        std::vector<Shape*> shapes;
        mixed->GetComponents(shapes);
        EXPECT_EQ(shapes, (std::vector<Shape*>{square, tile}));
        shapes.clear();
        plain->GetComponents(shapes);
        EXPECT_EQ(shapes, (std::vector<Shape*>{shape, tapShape}));

        // Interfaces come back as the right part of the object.
        Tappable* t = mixed->GetComponent<Tappable>();
        ASSERT_EQ(t, static_cast<Tappable*>(knob));
        EXPECT_EQ(t->Tap(), 7);
        t = plain->GetComponent<Tappable>();
        ASSERT_EQ(t, static_cast<Tappable*>(tapShape));
        EXPECT_EQ(t->Tap(), 9);
        EXPECT_EQ(loner->As<Tappable>(), nullptr);
    }

    // Registered names belong to the class itself, not to a registered base.
    EXPECT_EQ(square->TypeName(), "Square");
    EXPECT_EQ(tile->TypeName(), "");
    EXPECT_EQ(knob->TypeName(), "Knob");
}

// Same size as Square, so the pool hands it Square's block once that is freed.
struct Round : Component {
    int32_t radius = 0;
};

TEST(ComponentLookup, AReusedBlockAnswersForItsNewClass) {
    Engine e;
    GameObject* root = e.CreateObject("Root");
    Square* first = root->AddComponent<Square>();
    GameObject* child = e.CreateObject("Child", root->transform());
    Tile* below = child->AddComponent<Tile>();
    ASSERT_EQ(root->GetComponent<Shape>(), first);
    e.Destroy(first);
    e.Frame(0.02f);
    Round* round = root->AddComponent<Round>();
    EXPECT_EQ(root->GetComponent<Shape>(), nullptr);
    EXPECT_EQ(root->GetComponent<Round>(), round);
    EXPECT_EQ(root->GetComponentInChildren<Square>(), below);
    EXPECT_EQ(below->GetComponentInParent<Round>(), round);
    std::vector<Square*> all;
    e.ComponentsOfType(all);
    EXPECT_EQ(all, (std::vector<Square*>{below}));
}

// A kept list of one class's components (the autoplay player's) trusts this
// count: every attach and every destroy of the class must move it, and
// components of other classes must not.
TEST(Lookup, ClassEditsCountAttachAndDestroyOfTheClassOnly) {
    Engine e;
    GameObject* g = e.CreateObject("G");
    const uint64_t start = detail::ClassEdits<Shape>();
    Shape* s = g->AddComponent<Shape>();
    EXPECT_EQ(detail::ClassEdits<Shape>(), start + 1);
    g->AddComponent<Loner>();
    e.Instantiate(g);
    EXPECT_EQ(detail::ClassEdits<Shape>(), start + 2);  // the clone's
    e.Destroy(s);
    e.Frame(0.02f);
    EXPECT_EQ(detail::ClassEdits<Shape>(), start + 3);
}

}  // namespace
