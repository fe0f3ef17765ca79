#!/usr/bin/env python3
"""Writes Gridlight's stage scenes, the station/house/packet prefabs, the
materials and the build list from the tables below.

    python3 tools/make_stages.py          # rewrite assets/
    python3 tools/make_stages.py --check  # exit 1 if assets/ differ from the tables
    python3 tools/make_stages.py --generate 200 OUT
                                          # a build of one stage with 200 houses in
                                          # OUT, for the scale benchmark (assets/
                                          # untouched)

Sections below: camera maths (screen points to the ground and back),
building blocks (objects, meshes, the prefabs), stages (the stage tables,
tutorial hints, the scenes, build list and materials) and generated stages
(the scale benchmark's builds), then main.

Standard library only. Node positions are chosen on the phone screen
(1080x1920, pixels from the bottom-left) and cast onto the ground through the
stage camera, so the whole chain always fits between the money counter and
the upgrade panel. See docs/level-design.md for the balance behind the
numbers.
"""
import json
import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "assets")

SCREEN = (1080, 1920)
FOV = 60.0
NODE_Y = 0.75          # height of every node once its house has risen
LOCKED_Y = -3.0        # locked houses wait under the ground
CAMERA = {"position": [0, 21, -13], "pitch": 58.0}
# The camera rig keeps every node, as a ball of this radius, inside the screen
# less these bands (left, right, bottom, top; canvas units, 1080 wide).
FRAME_RADIUS = 2.0
FRAME_INSETS = [120, 30, 545, 560]

# ---------------------------------------------------------------- camera maths
# Same conventions as the engine's camera: +Z forward, rotation about X only,
# vertical field of view, screen origin bottom-left.


def _cam_basis(pitch):
    p = math.radians(pitch)
    fwd = (0.0, -math.sin(p), math.cos(p))
    up = (0.0, math.cos(p), math.sin(p))
    right = (1.0, 0.0, 0.0)
    return fwd, up, right


def screen_to_ground(px, py, y=NODE_Y):
    fwd, up, right = _cam_basis(CAMERA["pitch"])
    t = math.tan(math.radians(FOV) / 2)
    aspect = SCREEN[0] / SCREEN[1]
    nx = 2 * px / SCREEN[0] - 1
    ny = 2 * py / SCREEN[1] - 1
    d = [right[i] * nx * t * aspect + up[i] * ny * t + fwd[i] for i in range(3)]
    o = CAMERA["position"]
    k = (y - o[1]) / d[1]
    return [round(o[0] + d[0] * k, 2), y, round(o[2] + d[2] * k, 2)]


def world_to_screen(w):
    fwd, up, right = _cam_basis(CAMERA["pitch"])
    o = CAMERA["position"]
    v = [w[i] - o[i] for i in range(3)]
    lx = sum(v[i] * right[i] for i in range(3))
    ly = sum(v[i] * up[i] for i in range(3))
    lz = sum(v[i] * fwd[i] for i in range(3))
    t = math.tan(math.radians(FOV) / 2)
    aspect = SCREEN[0] / SCREEN[1]
    return ((lx / (lz * t * aspect) + 1) * 0.5 * SCREEN[0], (ly / (lz * t) + 1) * 0.5 * SCREEN[1])


# ---------------------------------------------------------------- building blocks


def rect(amin, amax=None, pivot=(0.5, 0.5), pos=(0, 0), size=(100, 100)):
    return {"type": "RectTransform", "anchorMin": list(amin), "anchorMax": list(amax or amin),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def mesh(name, mesh_path, material, position=(0, 0, 0), scale=(1, 1, 1), rotation=None, active=True, extra=None):
    o = {"name": name, "position": list(position), "scale": list(scale),
         "components": [{"type": "MeshFilter", "mesh": mesh_path}, {"type": "MeshRenderer", "material": material}]}
    if rotation:
        o["rotation"] = list(rotation)
    if not active:
        o["active"] = False
    if extra:
        o["components"] += extra
    return o


CUBE = "Primitives/Cube"
SPHERE = "Primitives/Sphere"
# The renderer's generated models (game/art): every coloured part
# points into the "palette" texture, so one material paints a whole house.
HOUSE_MESH = "House/L%d"
HOUSE_WINDOWS = "House/Windows/L%d"
STATION_MESH = "Station/L%d"
STATION_WINDOWS = "Station/Windows/L%d"
CABLE_MESH = "Cable/Cable"        # a tube from z = -1 to 0: one unit along local -Z
END_MARKER = "Cable/EndMarker"    # a small cone, tip up
HIGHLIGHT = "Cable/Highlight"     # a flat ring, outer radius 0.5
PACKET_MESH = "Energy/Packet"     # blend shape 0 "Pulse" swells it
CONE = "GizmoMesh/Cone"           # radius 0.5, height 1, base at 0
CYLINDER = "GizmoMesh/Cylinder"   # radius 0.5, height 1, base at 0


def circle(name, radius, material, active=False):
    # A ring on the ground round the socket (the node is NODE_Y up).
    return mesh(name, HIGHLIGHT, material, position=(0, 0.02 - NODE_Y, 0), scale=(radius * 2, 1, radius * 2),
                active=active)


def cable_parts(prefix):
    """Start, marker, puller with the cable model and end, socket: the parts
    every cable node carries. `prefix` is the node's path inside its prefab."""
    p = prefix + "/" if prefix else ""
    children = [
        {"name": "Start"},
        mesh("Marker", END_MARKER, "cable-end", scale=(1.3, 1.3, 1.3)),
        {"name": "Puller", "children": [
            # One unit of cable along the puller's -Z (the side the target is
            # on); the controller stretches the model's Z scale to the length.
            {"name": "Model", "scale": [1, 1, 0.01], "children": [
                mesh("Wire", CABLE_MESH, "cable", scale=(1.5, 1.5, 1))]},
            {"name": "End", "components": [
                {"type": "BoxCollider", "enabled": False, "size": [0.3, 0.3, 0.3]},
                {"type": "Cable"}],
             "children": [mesh("Plug", SPHERE, "cable-end", scale=(0.24, 0.24, 0.24))]},
        ]},
    ]
    refs = {
        "pathLayer": ["Path"], "seekerLayer": ["Seeker"], "seekerRadius": 1.0,
        "cableStartPos": p + "Start", "seekerPos": p + "Marker", "cablePuller": p + "Puller",
        "cableModel": p + "Puller/Model", "cableEndPos": p + "Puller/End",
    }
    return children, refs


GUIDE_LINE = {"type": "LineRenderer", "positions": [[0, 0, 0], [0, 0, 0]], "width": 0.12,
              "color": [1, 0.95, 0.55, 0.9], "useWorldSpace": True, "material": "guide-line"}


def station_prefab():
    node_children, node_refs = cable_parts("Node")
    node_children.append({"name": "Socket", "layer": "Seeker", "components": [
        {"type": "BoxCollider", "size": [1, 1, 1]},
        {"type": "Seeker", "currentHouseCircle": "Node/Socket/Circle"}],
        "children": [circle("Circle", 1.6, "highlight")]})
    node = {"name": "Node", "layer": "Path", "position": [0, NODE_Y, 0], "components": [
        {"type": "BoxCollider", "isTrigger": True, "size": [2.6, 2.4, 2.6]},
        dict({"type": "CableController", "isCurrentDrawer": True, "isAccumulator": True}, **node_refs),
        {"type": "EjectEnergy", "startPos": "Node/Start"},
        {"type": "PathDrawerController"},
        GUIDE_LINE,
        {"type": "PathController", "points": ["Node/Start", "Node/Marker"]},
        {"type": "BoosterEnergy", "cooldown": 0.35},
    ], "children": node_children}

    def level(name, n, active):
        # The plant grows a tower and a window per level; the windows glow
        # while boosts run (StationWindowsController tints their emission).
        parts = [
            mesh("Body", STATION_MESH % n, "station"),
            mesh("Windows", STATION_WINDOWS % n, "station-windows",
                 extra=[{"type": "StationWindowsController", "boostColor": [1, 0.8, 0.3, 1]}]),
        ]
        # The stage binds what showing this level's model does (the upgrade
        # button's picture lives in the HUD, outside the prefab).
        o = {"name": name, "components": [{"type": "EnableTrigger"}], "children": parts}
        if not active:
            o["active"] = False
        return o

    return {
        "name": "Station", "layer": "Ground",
        "components": [
            {"type": "Station", "levelHolder": "levelHolder"},
            {"type": "StationUpgradeController"},
        ],
        "children": [
            {"name": "levelHolder", "children": [level("StationL1", 1, True), level("StationL2", 2, False),
                                                 level("StationL3", 3, False)]},
            node,
        ],
    }


HOUSE_SCALES = [[1, 1, 1], [1, 1, 1], [1.1, 1.1, 1.1], [1.2, 1.2, 1.2]]


def house_prefab():
    node_children, node_refs = cable_parts("")

    def look(name, level, material, active=True):
        # Stands on the ground (the house object is the node, NODE_Y up);
        # the controller tweens the look's scale to HOUSE_SCALES, from the
        # ground up.
        parts = [mesh("Body", HOUSE_MESH % level, material),
                 mesh("Windows", HOUSE_WINDOWS % level, "house-windows")]
        o = {"name": name, "position": [0, -NODE_Y, 0], "scale": [0.6, 0.6, 0.6], "children": parts}
        if name.startswith("Level") and level >= 1:
            # Showing a new level's model tells the player its new income
            # (the stage binds the amount).
            o["components"] = [{"type": "EnableTrigger"}]
        if not active:
            o["active"] = False
        return o

    models = {"name": "Models", "children": [
        {"name": "Level0"},  # the level-0 look lives beside the models (see Level0Look)
        look("Level1", 1, "house", active=False),
        look("Level2", 2, "house2", active=False),
        look("Level3", 3, "house3", active=False),
    ]}
    socket = {"name": "Socket", "layer": "Seeker", "components": [
        {"type": "BoxCollider", "size": [1, 1, 1]},
        {"type": "Seeker", "currentHouseCircle": "Socket/Circle0"}],
        "children": [circle("Circle0", 1.1, "highlight"), circle("Circle1", 1.3, "highlight"),
                     circle("Circle2", 1.5, "highlight"), circle("Circle3", 1.7, "highlight")]}
    return {
        "name": "House", "layer": "Path", "position": [0, LOCKED_Y, 0],
        "components": [
            {"type": "BoxCollider", "isTrigger": True, "size": [2.0, 2.4, 2.0]},
            {"type": "HouseController", "modelHolders": "Models", "cablePuller": "Puller", "baseHouse": "Placeholder",
             "unlockedHouse": "Level0Look", "circles": ["Socket/Circle1", "Socket/Circle2", "Socket/Circle3"],
             "puf": "Puff", "scaleFactor": HOUSE_SCALES, "CanvasCradle": "Display"},
            {"type": "HouseIdentity"},
            {"type": "HouseGhost", "ghost": "Ghost", "display": "Display"},
            {"type": "HouseUpgradeController"},
            {"type": "HomeUIController", "parentObj": "Display", "moneyText": "Display/MoneyText",
             "moneyPos": "Display/MoneyIcon", "MoneySelf": "Display/MoneyIcon"},
            {"type": "EnergyTransition"},
            {"type": "HouseMoneyController"},
            {"type": "EjectEnergy", "startPos": "Start"},
            dict({"type": "CableController"}, **node_refs),
            {"type": "PathDrawerController"},
            GUIDE_LINE,
            {"type": "PathController", "points": ["Start", "Marker"]},
        ],
        "children": node_children + [
            socket,
            models,
            # Stands on the ground above the sunken house until it is unlocked.
            # Local y -LOCKED_Y: on the ground while the house waits below it.
            mesh("Placeholder", "House/Placeholder", "house-locked", position=(0, -LOCKED_Y, 0),
                 scale=(1.2, 1.2, 1.2)),
            # The same sign, kept on the ground for as long as the house is
            # locked, also once an income upgrade has hidden the placeholder.
            mesh("Ghost", "House/Placeholder", "house-locked", position=(0, -LOCKED_Y, 0),
                 scale=(1.2, 1.2, 1.2), active=False),
            look("Level0Look", 0, "house0"),
            {"name": "Puff", "components": [
                {"type": "ParticleSystem", "duration": 0.5, "burstCount": 24, "startLifetime": 0.8, "startSpeed": 3,
                 "startSize": 0.35, "startColor": [1, 1, 1, 0.9], "spreadAngle": 70, "gravity": 2,
                 "playOnAwake": False, "material": "puff"}]},
            # The house's floating display: a canvas hung in the world over the
            # house. One of its units is a tenth of a world unit, so the
            # money icons' flights (a few units) stay close to the house.
            {"name": "Display", "position": [0, 2.2, 0], "scale": [0.1, 0.1, 0.1], "components": [
                {"type": "Canvas", "renderMode": "WorldSpace"},
                # Coins fly out of the house and stack up as they land: they
                # are meant to lie over the house and over each other.
                {"type": "UiOverlay"}], "children": [
                {"name": "MoneyIcon", "components": [rect((0.5, 0.5), size=(8, 8)),
                                                     {"type": "Image", "sprite": "money", "raycastTarget": False}]},
                {"name": "MoneyText", "components": [rect((0.5, 0.5), pos=(0, 8), size=(30, 7)),
                                                     {"type": "Text", "text": "$0", "fontSize": 6,
                                                      "alignment": "MiddleCenter", "raycastTarget": False,
                                                      "outlineColor": [0.08, 0.1, 0.16, 1], "outlineWidth": 1.2}]},
            ]},
            # Lamps, glow shell and windows that react to passing packets.
            {"prefab": "house_lights", "name": "Lights"},
            # The house object is its own cable node (the controllers need the
            # node's parts beside them); this marks the node's centre for
            # traces, tests and the autoplay player.
            {"name": "Node"},
        ],
    }


def packet_prefab():
    return {
        "name": "Packet", "layer": "Energy",
        "components": [
            {"type": "Power", "minBlend": 0, "maxBlend": 100, "glow": "Glow"},
            {"type": "BoxCollider", "size": [0.4, 0.4, 0.4]},
        ],
        "children": [
            {"name": "Mesh", "scale": [0.9, 0.9, 0.9], "components": [
                {"type": "MeshFilter", "mesh": PACKET_MESH},
                {"type": "SkinnedMeshRenderer", "mesh": PACKET_MESH, "blendShapeWeights": [0], "material": "packet"}]},
            mesh("Glow", SPHERE, "packet-glow", scale=(0.5, 0.5, 0.5)),
        ],
    }


MATERIALS = {
    "ground": ("Shader Graphs/Toon-v5", {"_tint": [0.56, 0.78, 0.45, 1]}),
    "road": ("Shader Graphs/Toon-v5", {"_tint": [0.86, 0.8, 0.64, 1]}),
    # Palette-painted models; the tint shades a whole model (a level-0 house
    # is a little dull, upgraded ones a touch brighter and cooler or warmer).
    "station": ("Shader Graphs/Toon-v5", {"_tex": "palette", "_tint": [1, 1, 1, 1]}),
    "station-windows": ("Universal Render Pipeline/Lit", {"_BaseColor": [1, 0.9, 0.55, 1], "_EmissionColor": [0, 0, 0, 1]}),
    "house-locked": ("Shader Graphs/Toon-v5-Transparent", {"_tex": "palette", "_tint": [1, 1, 1, 0.6]}),
    "house0": ("Shader Graphs/Toon-v5", {"_tex": "palette", "_tint": [0.88, 0.84, 0.8, 1]}),
    "house": ("Shader Graphs/Toon-v5", {"_tex": "palette", "_tint": [1, 1, 1, 1]}),
    "house2": ("Shader Graphs/Toon-v5", {"_tex": "palette", "_tint": [0.9, 0.95, 1, 1], "_exposure": 1.05}),
    "house3": ("Shader Graphs/Toon-v5", {"_tex": "palette", "_tint": [1, 0.97, 0.88, 1], "_exposure": 1.1}),
    "house-windows": ("Shader Graphs/Toon-v5", {"_tint": [1, 0.86, 0.45, 1], "_exposure": 1.3}),
    "cable": ("Shader Graphs/Toon-v5", {"_tint": [0.2, 0.2, 0.25, 1]}),
    "cable-end": ("Shader Graphs/Toon-v5", {"_tint": [1, 0.78, 0.2, 1]}),
    "highlight": ("Shader Graphs/Toon-v5-Transparent", {"_tint": [1, 0.95, 0.4, 0.6]}),
    "packet": ("Shader Graphs/Toon-v5", {"_tint": [1, 0.92, 0.3, 1], "_exposure": 1.6}),
    "packet-glow": ("Shader Graphs/Toon-v5-Transparent", {"_tint": [1, 0.9, 0.4, 0.35]}),
    "guide-line": ("Lines/Default", {"_BaseColor": [1, 0.95, 0.55, 0.9]}),
    "puff": ("Particles/Default", {"_BaseColor": [1, 1, 1, 0.9]}),
    "confetti": ("Particles/Default", {"_BaseColor": [1, 1, 1, 1]}),
    "tree": ("Shader Graphs/Toon-v5", {"_tint": [0.3, 0.62, 0.35, 1]}),
    "house-lamp": ("Shader Graphs/Toon-v5", {"_tint": [0.35, 0.35, 0.4, 1]}),
    "house-lamp-light": ("Shader Graphs/Toon-v5-Transparent", {"_tint": [1, 0.9, 0.55, 1], "_alpha": 0.85, "_exposure": 1.4}),
    # The tint's alpha keeps the fully raised glow see-through.
    "house-lights-windows": ("Universal Render Pipeline/Lit", {"_BaseColor": [0.25, 0.3, 0.4, 1], "_EmissionColor": [0, 0, 0, 1]}),
    "house-glow": ("Shader Graphs/Toon-v5-Transparent", {"_tint": [1, 0.88, 0.45, 0.4], "_alpha": 0}),
    "trunk": ("Shader Graphs/Toon-v5", {"_tint": [0.55, 0.38, 0.26, 1]}),
}


# ---------------------------------------------------------------- stages
# Screen pixel of every node; the station first. Houses are numbered along
# the chain (House1 is the station's neighbour). `unlock` is the unlock order
# (houseIDIndex): its first entry is open from the start.

STAGES = [
    {   # Tutorial stage: the line hands sweep fixed screen paths, so House1 and
        # House2 sit where the second-line hand points.
        "name": "stage1", "nodes": [(760, 1400), (315, 1120), (710, 950), (360, 700)],
        # Framed more tightly, so that the phone screen keeps the pose the
        # hands' screen paths were laid out for.
        "frameRadius": 1.6, "frameInsets": [30, 30, 545, 445],
        "unlock": [1, 2, 3], "target": 3,
        "unlockCosts": [260, 800], "stationCosts": [160, 600], "incomeCosts": [140, 450, 1000],
        "station": {"Productions": [1.0, 0.8, 0.6], "Flows": [0.9, 0.75, 0.6], "cableCount": [1, 2, 3],
                    "currentPowers": [120, 240, 480], "TotalPower": [100, 220, 450], "moneyHRs": [300, 600, 1200]},
        "money": [[5, 8, 12, 18]],
        "sky": [0.55, 0.8, 1.0], "fog": [0.85, 0.93, 1.0], "horizon": [1.0, 0.95, 0.85],
    },
    {
        "name": "stage2", "nodes": [(540, 1450), (260, 1200), (560, 1020), (840, 820), (470, 660)],
        "unlock": [1, 2, 3, 4], "target": 4,
        "unlockCosts": [380, 900, 1800], "stationCosts": [460, 1500], "incomeCosts": [250, 700, 1600],
        "station": {"Productions": [1.0, 0.8, 0.6], "Flows": [1.0, 0.8, 0.65], "cableCount": [1, 2, 4],
                    "currentPowers": [150, 300, 600], "TotalPower": [120, 260, 520], "moneyHRs": [360, 720, 1440]},
        "money": [[5, 8, 12, 18], [4, 7, 11, 16]],
        "sky": [0.98, 0.72, 0.55], "fog": [1.0, 0.86, 0.74], "horizon": [1.0, 0.8, 0.6],
    },
    {
        "name": "stage3", "nodes": [(300, 1420), (640, 1400), (820, 1150), (520, 1000), (220, 820), (560, 640)],
        "unlock": [1, 2, 3, 4, 5], "target": 5,
        "unlockCosts": [420, 950, 1700, 3000], "stationCosts": [680, 2300], "incomeCosts": [300, 850, 2000],
        "station": {"Productions": [0.9, 0.7, 0.5], "Flows": [1.0, 0.8, 0.6], "cableCount": [1, 3, 5],
                    "currentPowers": [180, 360, 720], "TotalPower": [150, 320, 640], "moneyHRs": [420, 840, 1680]},
        "money": [[5, 8, 12, 18], [4, 7, 11, 16], [6, 9, 14, 20]],
        "sky": [0.5, 0.62, 0.9], "fog": [0.72, 0.78, 0.95], "horizon": [0.95, 0.75, 0.85],
    },
    {
        "name": "stage4", "nodes": [(540, 1440), (820, 1320), (560, 1180), (270, 1060), (520, 900), (830, 780), (540, 630)],
        "unlock": [1, 2, 3, 4, 5, 6], "target": 6,
        "unlockCosts": [420, 950, 1700, 2600, 3900], "stationCosts": [760, 2400], "incomeCosts": [350, 1000, 2300],
        "station": {"Productions": [0.9, 0.7, 0.5], "Flows": [1.0, 0.8, 0.6], "cableCount": [2, 3, 6],
                    "currentPowers": [200, 400, 800], "TotalPower": [170, 360, 720], "moneyHRs": [480, 960, 1920]},
        "money": [[5, 8, 12, 18], [4, 7, 11, 16], [6, 9, 14, 20]],
        "sky": [0.42, 0.75, 0.7], "fog": [0.7, 0.9, 0.85], "horizon": [0.9, 0.95, 0.8],
    },
    {
        "name": "stage5", "nodes": [(230, 1420), (500, 1400), (800, 1360), (860, 1120), (560, 1050), (250, 920),
                                    (300, 680), (620, 720), (880, 620)],
        "unlock": [1, 2, 3, 4, 5, 6, 7, 8], "target": 8,
        "unlockCosts": [460, 900, 1450, 2050, 2700, 3400, 4300], "stationCosts": [900, 2800], "incomeCosts": [400, 1100, 2600],
        "station": {"Productions": [0.9, 0.65, 0.45], "Flows": [1.0, 0.8, 0.6], "cableCount": [2, 4, 8],
                    "currentPowers": [240, 480, 960], "TotalPower": [200, 420, 860], "moneyHRs": [540, 1080, 2160]},
        "money": [[5, 8, 12, 18], [4, 7, 11, 16], [6, 9, 14, 20], [5, 9, 13, 19]],
        "sky": [0.2, 0.25, 0.45], "fog": [0.35, 0.35, 0.55], "horizon": [0.95, 0.55, 0.45],
    },
]

OUTLINE_COLOURS = [[1, 0.85, 0.2, 1], [0.3, 1, 0.5, 1], [0.3, 0.8, 1, 1], [1, 0.4, 0.7, 1]]


def tutorial_hints(stage_nodes_px):
    """Hands and texts of the first-stage guide. The line hand sweeps from the
    station to House1; positions are offsets from the screen centre."""
    cx, cy = SCREEN[0] / 2, SCREEN[1] / 2

    def off(px):
        return [round(px[0] - cx, 1), round(px[1] - cy, 1), 0]

    hand = {"type": "Image", "sprite": "hand", "raycastTarget": False}
    # A hand points at things: it is meant to lie over them.
    pointing = {"type": "UiOverlay", "overHud": True, "overWorld": True}
    # The hand's fingertip is its pivot, near the top left of the picture.
    hand_rect = rect((0.5, 0.5), pivot=(0.3, 0.9), size=(160, 160))
    station_px, house1_px = stage_nodes_px[0], stage_nodes_px[1]
    # The hint texts hang just below the station panel (430 units from the
    # top on every screen), on the left where the first stage has no node.
    text = lambda t, y, active=True: dict(
        {"components": [rect((0.31, 1), pos=(0, y), size=(640, 120)),
                        {"type": "Text", "text": t, "fontSize": 54, "alignment": "MiddleCenter", "raycastTarget": False,
                         "color": [1, 0.92, 0.3, 1], "outlineColor": [0.1, 0.12, 0.2, 1], "outlineWidth": 6}]},
        **({} if active else {"active": False}))
    # The upgrade buttons' centres in screen pixels (panel 40..340 from the bottom).
    unlock_btn, station_btn = (180, 190), (540, 190)
    children = [
        {"name": "LineStart", "position": off(station_px), "components": [rect((0.5, 0.5), size=(10, 10))]},
        {"name": "LineEnd", "position": off(house1_px), "components": [rect((0.5, 0.5), size=(10, 10))]},
        {"name": "LineHand", "position": off(station_px), "components": [hand_rect, hand, pointing]},
        dict({"name": "DrawLineText"}, **text("DRAW A LINE!", -515)),
        {"name": "TapHand", "active": False, "position": off((station_px[0] + 60, station_px[1] - 80)),
         "components": [hand_rect, hand, pointing]},
        dict({"name": "TapText"}, **text("TAP TAP!", -515, active=False)),
        {"name": "StationHand", "position": off((station_btn[0] + 40, station_btn[1] - 20)), "components": [hand_rect, hand, pointing]},
        {"name": "NewHouseHand", "position": off((unlock_btn[0] + 40, unlock_btn[1] - 20)), "components": [hand_rect, hand, pointing]},
        {"name": "SecondLineHand", "components": [hand_rect, hand, pointing]},
        dict({"name": "SecondLineText"}, **text("DRAW THE NEXT LINE!", -515)),
    ]
    return {"name": "TutorialHints", "components": [rect((0, 0), (1, 1), size=(0, 0))], "children": children}


def stage_scene(index, st):
    houses = len(st["nodes"]) - 1
    assert 3 <= houses <= 8 or st.get("generated"), st["name"]
    assert sorted(st["unlock"]) == list(range(1, houses + 1)), st["name"]
    assert len(st["unlockCosts"]) + 1 == houses, st["name"] + ": one unlock per house after the first"
    station_rows = len(st["stationCosts"]) + 1
    for k, v in st["station"].items():
        assert len(v) == station_rows, (st["name"], k)
    income_rows = len(st["incomeCosts"]) + 1
    ground = [screen_to_ground(x, y) for (x, y) in st["nodes"]]
    objects = [
        {"name": "GameManager", "components": [{"type": "GameManager"}]},
        {"name": "Main Camera", "position": CAMERA["position"], "rotation": [CAMERA["pitch"], 0, 0],
         "components": [
             {"type": "Camera", "fieldOfView": FOV, "nearClipPlane": 0.3, "farClipPlane": 200, "isMain": True,
              "backgroundColor": st["sky"] + [1]},
             {"type": "CameraManager", "mainCam": "Main Camera:Camera", "gameCam": "GameCam:VirtualCamera",
              "confetti": "Confetti:ParticleSystem"}]},
        {"name": "GameCam", "position": CAMERA["position"], "rotation": [CAMERA["pitch"], 0, 0],
         "components": [{"type": "VirtualCamera", "fieldOfView": FOV, "camera": "Main Camera:Camera",
                         # The chain stays between the HUD's bands: the money
                         # counter and station panel above, the next button and
                         # the upgrades below.
                         "frameTargets": ["Station"] + ["House%d" % (k + 1) for k in range(houses)],
                         "frameRadius": st.get("frameRadius", FRAME_RADIUS), "frameHeight": NODE_Y,
                         "frameInsets": st.get("frameInsets", FRAME_INSETS)}]},
        {"name": "Ambiance", "components": [{
            "type": "AmbianceManager", "shadowColor": [0.25, 0.3, 0.45, 1], "horizonColor": st["horizon"] + [1],
            "skyColor": st["sky"] + [1], "horizonLength": 0.35, "horizonShift": 0.1, "fogColor": st["fog"] + [1],
            "linearFogStart": 30, "linearFogDepth": 60, "linearFogBlend": 1.5, "verticalFogStart": -2,
            "verticalFogDepth": 6, "verticalFogBlend": 1}]},
        {"name": "Confetti", "position": [0, 6, 0], "components": [
            {"type": "ParticleSystem", "duration": 1.5, "burstCount": 120, "startLifetime": 2.5, "startSpeed": 9,
             "startSize": 0.3, "randomColor": True, "spreadAngle": 60, "gravity": 9.8, "playOnAwake": False,
             "material": "confetti"}]},
        {"name": "Managers", "components": [
            {"type": "ConnectionManager"},
            {"type": "LevelManager", "maxConnectCount": st["target"], "nextButton": "HUD/Game/NextButton:Button",
             "buttonOutline": "HUD/Game/NextButton/Outline:Image", "outLineColor": OUTLINE_COLOURS,
             "maxColorDurations": 0.35},
            {"type": "HouseUpgradeManager", "houseIDIndex": st["unlock"]},
        ]},
        {"name": "Ground", "layer": "Ground", "position": [0, -0.5, 8], "scale": [60, 1, 80],
         "components": [{"type": "MeshFilter", "mesh": CUBE}, {"type": "MeshRenderer", "material": "ground"},
                        {"type": "Ground"}]},
    ]
    # The station stands on the ground; its node is NODE_Y up.
    sx, _, sz = ground[0]
    objects.append({
        "prefab": "station", "name": "Station", "position": [sx, 0, sz],
        "components": [dict({"type": "StationUpgradeController", "stationUI": "HUD/StationPanel:StationUIController",
                             "upgradeIndex": list(range(station_rows))}, **st["station"])],
        "set": dict({"Node:EjectEnergy": {"power": "Packet:Power"}}, **{
            # Each level's model shows that level's picture on the upgrade button.
            "levelHolder/StationL%d:EnableTrigger" % (k + 1): {"onEnable": [
                {"call": "HUD/StationPanel:StationUIController.StationButtonUISwap", "arg": k}]}
            for k in range(3)}),
    })
    for i in range(1, houses + 1):
        hx, _, hz = ground[i]
        money = st["money"][(i - 1) % len(st["money"])]
        assert len(money) == income_rows, (st["name"], i)
        objects.append({
            "prefab": "house", "name": "House%d" % i, "position": [hx, LOCKED_Y, hz],
            "components": [{"type": "HouseIdentity", "houseID": i},
                           {"type": "HouseUpgradeController", "upgradeIndex": list(range(income_rows)),
                            "moneyUpgrade": money}],
            "set": dict({".:EjectEnergy": {"power": "Packet:Power"},
                         "Display/MoneyText:Text": {"text": "$%d" % money[0]}}, **{
                # A new level's model shows the house's new money per packet.
                "Models/Level%d:EnableTrigger" % k: {"onEnable": [
                    {"call": "House%d:HomeUIController.AnimateMoneyNormal" % i, "arg": money[k]}]}
                for k in range(1, income_rows)}),
        })
    # A few trees off the chain, where no cable runs.
    for k, (x, y) in enumerate([(90, 1650), (1000, 1560), (980, 480), (80, 450)]):
        tx, _, tz = screen_to_ground(x, y, 0)
        objects.append({"name": "Tree%d" % (k + 1), "position": [tx, 0, tz], "children": [
            mesh("Trunk", CYLINDER, "trunk", scale=(0.3, 0.8, 0.3)),
            mesh("Crown", CONE, "tree", position=(0, 0.6, 0), scale=(1.6, 1.6, 1.6)),
            mesh("Top", CONE, "tree", position=(0, 1.6, 0), scale=(1.1, 1.3, 1.1))]})
    objects.append(dict(packet_instance(), position=[0, -40, 0]))

    hud = {"prefab": "hud", "name": "HUD", "set": {
        "Upgrades/UnlockHouseButton:UpgradeButton": {"costs": st["unlockCosts"]},
        "Upgrades/StationButton:UpgradeButton": {"costs": st["stationCosts"]},
        "Upgrades/IncomeButton:UpgradeButton": {"costs": st["incomeCosts"]},
        "LevelText:Text": {"text": "LEVEL %d" % index},
        # The stage is won the moment its target lands: the next button's
        # outline appears, and with it the success panel and the confetti;
        # the panel's continue button leads on as the next button does.
        "Game/NextButton/Outline:EnableTrigger": {"onEnable": [
            {"call": "GameManager:GameManager.EndGame", "arg": True}]},
        # Lifting the finger off the play area ends the booster block.
        "TouchSurface:EventTrigger": {"pointerUp": [
            {"call": "Managers:ConnectionManager.Blocked", "arg": False}]},
    }}
    if index == 1:
        hud["set"]["Upgrades/StationButton:Button"] = {
            "onClick": ["Tutorial:TutorialManager.StationHandControl"]}
        hud["set"]["Upgrades/UnlockHouseButton:Button"] = {
            "onClick": ["Tutorial:TutorialManager.NewHouseHandControl"]}
        # An instance's children come after the prefab's own, so the hints
        # would be drawn over the prefab's screen fader: this stage hides that
        # one and fades through its own, added after the hints.
        hud["set"]["ScreenFader"] = {"name": "PrefabScreenFader", "active": False}
        hud["set"][".:CanvasManager"] = {"screenFader": "HUD/ScreenFader:Image"}
        hud["children"] = [tutorial_hints(st["nodes"]),
                           {"name": "ScreenFader", "components": [
                               rect((0, 0), (1, 1), size=(0, 0)),
                               {"type": "Image", "color": [0, 0, 0, 1], "raycastTarget": False},
                               {"type": "UiOverlay", "overHud": True, "overWorld": True}]}]
        objects.append({"name": "Tutorial", "components": [{
            "type": "TutorialManager", "lineHand": "HUD/TutorialHints/LineHand:RectTransform",
            "taptapHand": "HUD/TutorialHints/TapHand:RectTransform",
            "stationUpgradeHand": "HUD/TutorialHints/StationHand:RectTransform",
            "newHouseUpgHand": "HUD/TutorialHints/NewHouseHand:RectTransform",
            "taptapText": "HUD/TutorialHints/TapText:Text", "drawLineText": "HUD/TutorialHints/DrawLineText:Text",
            "stationUpgBtn": "HUD/Upgrades/StationButton:Button", "newHouseBtn": "HUD/Upgrades/UnlockHouseButton:Button",
            "secondLineText": "HUD/TutorialHints/SecondLineText:Text",
            "secondLineHand": "HUD/TutorialHints/SecondLineHand:RectTransform",
            "startPos": "HUD/TutorialHints/LineStart:RectTransform", "endPos": "HUD/TutorialHints/LineEnd:RectTransform",
            "taptapDuration": 3}]})
    objects.append(hud)
    return {"$schema": "../scene.schema.json", "objects": objects}


def packet_instance():
    return {"prefab": "packet", "name": "Packet"}


def build_list():
    return {
        "scenes": [{"name": "boot", "file": "scenes/boot.json"}] +
                  [{"name": st["name"], "file": "scenes/%s.json" % st["name"]} for st in STAGES],
        "layers": ["Default", "TransparentFX", "Ignore Raycast", "Water", "UI", "Path", "Seeker", "Ground", "Energy"],
    }


def materials():
    return {"materials": {name: {"shader": shader, "properties": props} for name, (shader, props) in MATERIALS.items()}}


def outputs():
    out = {
        "prefabs/station.json": station_prefab(),
        "prefabs/house.json": house_prefab(),
        "prefabs/packet.json": packet_prefab(),
        "build.json": build_list(),
        "materials.json": materials(),
    }
    for i, st in enumerate(STAGES, start=1):
        out["scenes/%s.json" % st["name"]] = stage_scene(i, st)
    return {k: json.dumps(v, indent=1) + "\n" for k, v in out.items()}


# ---------------------------------------------------------------- generated stages
# Stages of any size for the scale benchmark: the houses on a grid, the chain
# winding along its rows, the camera raised until the whole grid is on screen
# so the autoplay player can reach every node. Every price is 1 and the
# station's last level allows a cable per house, so a stage plays through in
# about a second of game time per house.
GRID_SPACING = 3.2


def generated_stage(houses):
    global CAMERA
    assert houses >= 3, "a stage needs at least three houses"
    cols = max(3, math.ceil(math.sqrt(houses + 1)))
    world = []
    for k in range(houses + 1):
        row, col = divmod(k, cols)
        if row % 2:
            col = cols - 1 - col
        world.append(((col - (cols - 1) / 2) * GRID_SPACING, NODE_Y, row * GRID_SPACING))
    rows = math.ceil((houses + 1) / cols)
    # Back off along the view direction until every node is between the
    # station panel and the upgrade panel, as on the shipped stages.
    base, centre_z = CAMERA, (rows - 1) * GRID_SPACING / 2
    fwd, _, _ = _cam_basis(base["pitch"])
    look = (0.0, NODE_Y, centre_z)
    dist = 10.0
    while True:
        CAMERA = {"position": [round(look[i] - fwd[i] * dist, 2) for i in range(3)], "pitch": base["pitch"]}
        px = [world_to_screen(w) for w in world]
        if all(60 <= x <= 1020 and 580 <= y <= 1460 for x, y in px):
            break
        dist *= 1.05
    nodes = [(round(x, 1), round(y, 1)) for x, y in px]
    st = {
        "name": "scale%d" % houses, "generated": True, "nodes": nodes,
        "unlock": list(range(1, houses + 1)), "target": houses,
        "unlockCosts": [1] * (houses - 1), "stationCosts": [1, 1], "incomeCosts": [1, 1, 1],
        "station": {"Productions": [1.0, 1.0, 1.0], "Flows": [1.0, 1.0, 1.0], "cableCount": [1, 2, houses],
                    "currentPowers": [100000] * 3, "TotalPower": [100000] * 3, "moneyHRs": [300, 600, 1200]},
        "money": [[5, 8, 12, 18]],
        "sky": STAGES[4]["sky"], "fog": STAGES[4]["fog"], "horizon": STAGES[4]["horizon"],
    }
    scene = stage_scene(2, st)
    scene["objects"][1]["components"][0]["farClipPlane"] = max(200, round(dist * 2))
    CAMERA = base
    return st["name"], scene


def generate(houses, out):
    name, scene = generated_stage(houses)
    os.makedirs(os.path.join(out, "scenes"), exist_ok=True)
    # Everything but the build list and the stage is the shipped assets'.
    for rel in ("prefabs", "materials.json", "scenes/boot.json"):
        link = os.path.join(out, rel)
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(os.path.join(ASSETS, rel), link)
    build = build_list()
    build["scenes"] = [build["scenes"][0], {"name": name, "file": "scenes/%s.json" % name}]
    for rel, doc in (("build.json", build), ("scenes/%s.json" % name, scene)):
        with open(os.path.join(out, rel), "w") as f:
            f.write(json.dumps(doc, indent=1) + "\n")
    print("wrote %s with %d houses in %s" % (name, houses, out))
    return 0


def main(argv):
    if argv[:1] == ["--generate"]:
        if len(argv) != 3 or not argv[1].isdigit() or int(argv[1]) < 3:
            print("usage: make_stages.py --generate HOUSES OUT (HOUSES >= 3)", file=sys.stderr)
            return 2
        return generate(int(argv[1]), argv[2])
    check = "--check" in argv
    stale = []
    for rel, text in outputs().items():
        path = os.path.join(ASSETS, rel)
        old = open(path).read() if os.path.exists(path) else None
        if old == text:
            continue
        stale.append(rel)
        if not check:
            with open(path, "w") as f:
                f.write(text)
    if check and stale:
        print("out of date: " + ", ".join(stale))
        return 1
    if not check:
        print("wrote " + (", ".join(stale) if stale else "nothing (up to date)"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
