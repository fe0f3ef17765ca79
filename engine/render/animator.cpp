/*
 * Keeps parameters in a list searched linearly by id. Setting an unknown id appends it, so each id
 * appears once and its place holds when the value changes.
 */
#include "engine/render/animator.h"

namespace eng {

ENG_COMPONENT(Animator)

void Animator::SetFloat(int id, float value) {
    for (Parameter& p : params_)
        if (p.id == id) {
            p.value = value;
            return;
        }
    params_.push_back({id, value});
}

float Animator::GetFloat(int id) const {
    for (const Parameter& p : params_)
        if (p.id == id) return p.value;
    return 0;
}

bool Animator::HasParameter(int id) const {
    for (const Parameter& p : params_)
        if (p.id == id) return true;
    return false;
}

}  // namespace eng
