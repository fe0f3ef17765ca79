#pragma once
// Shape tests behind the physics queries. All boxes are oriented boxes with
// orthonormal axes; callers build them from a transform.
#include "engine/core/math.h"

namespace eng {

struct Obb {
    Vec3 center{0, 0, 0};
    Vec3 axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // unit, orthogonal
    Vec3 half{0.5f, 0.5f, 0.5f};                       // half extents along axis[i], >= 0
};

struct Aabb {
    Vec3 min{0, 0, 0};
    Vec3 max{0, 0, 0};
    bool Overlaps(const Aabb& o) const {
        return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y &&
               min.z <= o.max.z && o.min.z <= max.z;
    }
};

Aabb BoundsOf(const Obb& b);

// Entry distance of a ray with unit direction into the box, and the outward
// normal of the face it enters through. A ray that starts inside the box does
// not hit it (there is no face to enter); one starting on a face, heading in,
// hits at distance 0.
bool RayObb(const Ray& r, const Obb& b, float& t, Vec3& normal);

// Entry distance of a ray into an axis-aligned box, given 1/direction; only
// entries in [0, maxT] count. Cheap reject before RayObb.
bool RayAabb(const Vec3& origin, const Vec3& invDir, const Aabb& b, float maxT);

// Separating axis test over the 15 axes; boxes that only touch overlap.
bool ObbOverlap(const Obb& a, const Obb& b);

// Sphere against box; touching counts.
bool SphereObb(const Vec3& centre, float radius, const Obb& b);

}  // namespace eng
