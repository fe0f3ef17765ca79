#pragma once
// The game's models, made in code and registered as mesh resources:
//
//   Ground                       a 40 x 40 plane at y = 0 (grass on the palette)
//   Station/L1 .. Station/L3     the power station, bigger at each level
//   House/Placeholder            the locked plot (foundation and a sign)
//   House/L0 .. House/L3         the house at each level
//   House/Windows/L0 .. L3       the windows of each house level (own material)
//   House/Lamp                   a street lamp's head
//   House/Glow                   the glow shell around a house
//   Station/Windows/L1 .. L3     the station's windows
//   Cable/Node                   the post a cable starts from
//   Cable/Socket                 the ring a cable lands in
//   Cable/Highlight              the flat ring shown under a targeted socket
//   Cable/Cable                  a tube from z = -1 to z = 0 (stretched along local Z)
//   Cable/EndMarker              the marker at the cable's end
//   Energy/Packet                a glowing pellet; blend shape 0 "Pulse" swells it
//   GizmoMesh/Arrow ... Question the editor helpers, plus Cube, Sphere, Cylinder, Cone
//
// Coloured parts carry texture coordinates into the 8 x 1 "palette"
// texture (see PaletteColor), so one toon material with "_tex": "palette"
// paints a whole house; with the white texture the tint alone shows.
// Triangles face outward: (b - a) x (c - a) points along the outer normal.
#include <string>
#include <vector>

#include "engine/render/mesh.h"
#include "engine/render/texture.h"

namespace eng::meshes {

enum class Palette : int { Wall, Roof, Wood, Trim, Concrete, Accent, Grass, Dark, Count };
// The palette in gamma space, as the texture stores it.
Color PaletteColor(Palette p);
Vec2 PaletteUv(Palette p);

// The 8 x 1 strip of PaletteColor, one texel per entry, sampled nearest.
TextureData PaletteTexture();

// Registers every mesh above and the "palette" texture they point into
// (each made on first load). Safe to call again.
void RegisterGameMeshes();
// The paths RegisterGameMeshes adds, in the order above.
const std::vector<std::string>& GameMeshPaths();

// The shapes, exposed for tests and tools.
Mesh Ground(float size = 40);
Mesh Station(int level);          // 1..3
Mesh StationWindows(int level);   // 1..3
Mesh House(int level);            // 0..3
Mesh HouseWindows(int level);     // 0..3
Mesh HousePlaceholder();
Mesh CableNode();
Mesh Socket();
Mesh HighlightCircle();
Mesh Cable();
Mesh EnergyPacket();
Mesh Cylinder(float radius, float height, int segments);
Mesh Cone(float radius, float height, int segments);
Mesh Arrow();
Mesh Ring(float inner, float outer, int segments, int dashes = 0);  // flat, facing +Y
Mesh Disk(float radius, int segments);                                // flat, facing +Y

}  // namespace eng::meshes
