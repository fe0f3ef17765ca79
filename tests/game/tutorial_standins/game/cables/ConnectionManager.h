/*
 * Keeps the cables in one shared list on a singleton manager and exposes that list by name to
 * visitors.
 */
#pragma once
#include <vector>

#include "game/common.h"
#include "game/frame/MonoSingleton.h"

namespace game {

class Cable : public Component {};

class ConnectionManager : public MonoSingleton<ConnectionManager> {
public:
    template <class V> void Fields(V& v) { v("AllCables", AllCables); }
    std::vector<Ref<Cable>> AllCables;
};

}  // namespace game
