#pragma once
// Animator parameters: floats by interned name that an animation blend reads.
#include <string>
#include <vector>

#include "engine/core/reflect.h"
#include "engine/render/shader.h"

namespace eng {

class Animator : public Component {
public:
    template <class V> void Fields(V& v) { (void)v; }

    // Stable for the life of the process: compute once and keep.
    static int StringToHash(const std::string& name) { return InternName(name); }

    void SetFloat(int id, float value);
    float GetFloat(int id) const;  // 0 for a parameter never set
    void SetFloat(const std::string& name, float value) { SetFloat(StringToHash(name), value); }
    float GetFloat(const std::string& name) const { return GetFloat(StringToHash(name)); }
    bool HasParameter(int id) const;

    struct Parameter {
        int id;
        float value;
    };
    // In the order first set.
    const std::vector<Parameter>& parameters() const { return params_; }

private:
    std::vector<Parameter> params_;
};

}  // namespace eng
