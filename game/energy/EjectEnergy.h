#pragma once
// A node's emitter: sends energy packets from its start point to a cable's
// end. The station's node emits on its own at the station's interval; the
// houses only relay what reaches them.
#include "game/common.h"
#include "game/energy/Power.h"

namespace game {

class EjectEnergy : public Sleeper {
public:
    Ref<Transform> startPos;
    Ref<Power> power;

protected:
    // The emission routine started last; earlier ones go on running.
    RoutineHandle ejectRoutine;

public:
    bool idlingPower = false;
    float EnergyProductionTime = 0;
    float EnergyFlowTime = 0;

    template <class V> void Fields(V& v) {
        v("startPos", startPos);
        v("power", power);
        v("idlingPower", idlingPower);
        v("EnergyProductionTime", EnergyProductionTime);
        v("EnergyFlowTime", EnergyFlowTime);
    }

    void IdlePowerFlowing(Vec3 movePos);
    void PowerTransmissions(Vec3 cableEndPos) { Send(cableEndPos, Power::ElectricalCurrent::Normal); }
    void BoosterTransmissions(Vec3 cableEndPos) { Send(cableEndPos, Power::ElectricalCurrent::Boost); }

    void Start() override;
    void Update() override;

private:
    Routine AccumulatorPower(Vec3 targetPos);
    void Send(Vec3 cableEndPos, Power::ElectricalCurrent kind);
    void CopyStationTimes();
    void OnTweenKill();
    // The station figures this emitter is woken by when they change.
    Ref<Component> following_;
};

}  // namespace game
