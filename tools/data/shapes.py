"""Triangle-mesh building blocks in the models' source space (right-handed, +Y up, the
front of a model faces +Z) and an OBJ/MTL writer.

A Part is one named piece with one material: vertices (position, normal, uv, and for
skinned parts joint indices and weights) and triangles. Triangles are wound
counter-clockwise seen from outside: every add_* call checks each triangle against the
normal it was given and turns it round when needed. uv has v = 0 at the top row of the
texture image (the writers convert to each format's convention).
"""

import math


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def normalise(a):
    length = math.sqrt(dot(a, a))
    return (a[0] / length, a[1] / length, a[2] / length)


class Part:
    def __init__(self, name, material):
        self.name = name
        self.material = material
        self.positions = []
        self.normals = []
        self.uvs = []
        self.joints = []   # 4 joint indices per vertex (skinned parts)
        self.weights = []  # 4 weights per vertex, summing to 1 (skinned parts)
        self.triangles = []

    def vertex(self, position, normal, uv, joints=None, weights=None):
        self.positions.append(tuple(position))
        self.normals.append(normalise(normal))
        self.uvs.append(tuple(uv))
        if joints is not None:
            self.joints.append(tuple(joints))
            self.weights.append(tuple(weights))
        return len(self.positions) - 1

    def triangle(self, a, b, c, facing):
        """Adds a, b, c wound counter-clockwise around `facing` (an outward direction)."""
        pa, pb, pc = self.positions[a], self.positions[b], self.positions[c]
        if dot(cross(sub(pb, pa), sub(pc, pa)), facing) < 0:
            b, c = c, b
        self.triangles.append((a, b, c))

    def quad(self, a, b, c, d, facing):
        """a, b, c, d around the quad's edge in either direction."""
        self.triangle(a, b, c, facing)
        self.triangle(a, c, d, facing)


def box(part, lo, hi, uv_rect=(0.0, 0.0, 1.0, 1.0), skin=None):
    """Axis-aligned box from lo to hi, each face mapped over uv_rect (u0, v0, u1, v1).
    skin(position) -> (joints, weights) gives skinned vertices."""
    x0, y0, z0 = lo
    x1, y1, z1 = hi
    u0, v0, u1, v1 = uv_rect
    faces = [
        ((0, 0, 1), [(x0, y1, z1), (x1, y1, z1), (x1, y0, z1), (x0, y0, z1)]),
        ((0, 0, -1), [(x1, y1, z0), (x0, y1, z0), (x0, y0, z0), (x1, y0, z0)]),
        ((1, 0, 0), [(x1, y1, z1), (x1, y1, z0), (x1, y0, z0), (x1, y0, z1)]),
        ((-1, 0, 0), [(x0, y1, z0), (x0, y1, z1), (x0, y0, z1), (x0, y0, z0)]),
        ((0, 1, 0), [(x0, y1, z0), (x1, y1, z0), (x1, y1, z1), (x0, y1, z1)]),
        ((0, -1, 0), [(x0, y0, z1), (x1, y0, z1), (x1, y0, z0), (x0, y0, z0)]),
    ]
    corners_uv = [(u0, v0), (u1, v0), (u1, v1), (u0, v1)]
    for normal, corners in faces:
        ids = []
        for p, uv in zip(corners, corners_uv):
            if skin:
                joints, weights = skin(p)
                ids.append(part.vertex(p, normal, uv, joints, weights))
            else:
                ids.append(part.vertex(p, normal, uv))
        part.quad(*ids, normal)


def box_scaled_uv(part, lo, hi, tile):
    """Box whose faces are mapped at `tile` texture repeats per unit, so texels stay square."""
    x0, y0, z0 = lo
    x1, y1, z1 = hi
    faces = [
        ((0, 0, 1), [(x0, y1, z1), (x1, y1, z1), (x1, y0, z1), (x0, y0, z1)], (x1 - x0, y1 - y0)),
        ((0, 0, -1), [(x1, y1, z0), (x0, y1, z0), (x0, y0, z0), (x1, y0, z0)], (x1 - x0, y1 - y0)),
        ((1, 0, 0), [(x1, y1, z1), (x1, y1, z0), (x1, y0, z0), (x1, y0, z1)], (z1 - z0, y1 - y0)),
        ((-1, 0, 0), [(x0, y1, z0), (x0, y1, z1), (x0, y0, z1), (x0, y0, z0)], (z1 - z0, y1 - y0)),
        ((0, 1, 0), [(x0, y1, z0), (x1, y1, z0), (x1, y1, z1), (x0, y1, z1)], (x1 - x0, z1 - z0)),
        ((0, -1, 0), [(x0, y0, z1), (x1, y0, z1), (x1, y0, z0), (x0, y0, z0)], (x1 - x0, z1 - z0)),
    ]
    for normal, corners, (w, h) in faces:
        uvs = [(0, 0), (w * tile, 0), (w * tile, h * tile), (0, h * tile)]
        ids = [part.vertex(p, normal, uv) for p, uv in zip(corners, uvs)]
        part.quad(*ids, normal)


def lathe(part, profile, segments, centre=(0.0, 0.0, 0.0), u_repeat=1.0, skin=None):
    """Surface of revolution about the vertical axis through `centre`. profile: list of
    (radius, y, v) from bottom to top; a radius of 0 closes the surface at that point.
    Normals are smooth around the axis and follow the profile's slope."""
    cx, cy, cz = centre
    rings = []
    for i, (r, y, v) in enumerate(profile):
        # Slope of the profile at this point, from its neighbours.
        ra, ya, _ = profile[max(0, i - 1)]
        rb, yb, _ = profile[min(len(profile) - 1, i + 1)]
        dr, dy = rb - ra, yb - ya
        ring = []
        for s in range(segments + 1):
            angle = 2 * math.pi * s / segments
            ca, sa = math.cos(angle), math.sin(angle)
            p = (cx + r * ca, cy + y, cz + r * sa)
            # Outward normal: perpendicular to the profile's tangent (dr, dy) in the r-y plane.
            nr, ny = dy, -dr
            n = (nr * ca, ny, nr * sa)
            if abs(nr) < 1e-9 and abs(ny) < 1e-9:
                n = (ca, 0.0, sa)
            uv = (u_repeat * s / segments, v)
            if skin:
                joints, weights = skin(p)
                ring.append(part.vertex(p, n, uv, joints, weights))
            else:
                ring.append(part.vertex(p, n, uv))
        rings.append(ring)
    for i in range(len(rings) - 1):
        for s in range(segments):
            a, b = rings[i][s], rings[i][s + 1]
            c, d = rings[i + 1][s + 1], rings[i + 1][s]
            # The smooth normals already point outwards: their sum is the quad's outside.
            facing = tuple(sum(part.normals[k][j] for k in (a, b, c, d)) for j in range(3))
            if part.positions[a] == part.positions[b]:
                part.triangle(a, c, d, facing)
            elif part.positions[c] == part.positions[d]:
                part.triangle(a, b, c, facing)
            else:
                part.quad(a, b, c, d, facing)


def disc(part, radius, y, segments, facing_up, centre=(0.0, 0.0, 0.0), uv_centre=(0.5, 0.5), uv_radius=0.5):
    """Flat cap closing a lathe at height y."""
    cx, cy, cz = centre
    n = (0.0, 1.0 if facing_up else -1.0, 0.0)
    middle = part.vertex((cx, cy + y, cz), n, uv_centre)
    ring = []
    for s in range(segments):
        angle = 2 * math.pi * s / segments
        p = (cx + radius * math.cos(angle), cy + y, cz + radius * math.sin(angle))
        uv = (uv_centre[0] + uv_radius * math.cos(angle), uv_centre[1] + uv_radius * math.sin(angle))
        ring.append(part.vertex(p, n, uv))
    for s in range(segments):
        part.triangle(middle, ring[s], ring[(s + 1) % segments], n)


def sphere_profile(radius, rings, y_centre=0.0, v0=0.0, v1=1.0):
    """Lathe profile of a sphere from bottom pole to top pole; v runs v1 (bottom) to v0 (top)."""
    profile = []
    for i in range(rings + 1):
        theta = math.pi * i / rings
        profile.append((radius * math.sin(theta), y_centre - radius * math.cos(theta), v1 + (v0 - v1) * i / rings))
    return profile


def grid(part, half_size, cells, uv_repeat):
    """Flat square on y = 0 facing up, cells x cells quads."""
    up = (0.0, 1.0, 0.0)
    ids = []
    for j in range(cells + 1):
        row = []
        for i in range(cells + 1):
            x = -half_size + 2 * half_size * i / cells
            z = -half_size + 2 * half_size * j / cells
            row.append(part.vertex((x, 0.0, z), up, (uv_repeat * i / cells, uv_repeat * j / cells)))
        ids.append(row)
    for j in range(cells):
        for i in range(cells):
            part.quad(ids[j][i], ids[j][i + 1], ids[j + 1][i + 1], ids[j + 1][i], up)


# ---------------------------------------------------------------------------------------
# OBJ / MTL

def _number(x):
    text = "%.5f" % x
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def write_obj(path, mtl_name, parts, header):
    """One group per part, positions/uvs/normals numbered across the file. OBJ's v runs up
    from the bottom of the image, so each uv is written as (u, 1 - v)."""
    lines = ["# " + line for line in header] + ["mtllib " + mtl_name]
    offset = 0
    for part in parts:
        lines.append("g " + part.name)
        lines.append("usemtl " + part.material)
        for p in part.positions:
            lines.append("v %s %s %s" % tuple(_number(c) for c in p))
        for u, v in part.uvs:
            lines.append("vt %s %s" % (_number(u), _number(1.0 - v)))
        for n in part.normals:
            lines.append("vn %s %s %s" % tuple(_number(c) for c in n))
        for tri in part.triangles:
            lines.append("f " + " ".join("%d/%d/%d" % ((i + offset + 1,) * 3) for i in tri))
        offset += len(part.positions)
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def write_mtl(path, materials, header):
    """materials: list of (name, [(keyword, value text), ...]) in file order."""
    lines = ["# " + line for line in header]
    for name, entries in materials:
        lines.append("")
        lines.append("newmtl " + name)
        for keyword, value in entries:
            lines.append("%s %s" % (keyword, value))
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
