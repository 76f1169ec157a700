"""Procedural texture content: tileable value noise and the demo's surface patterns.

Every pattern is a function of (u, v) in [0, 1) that tiles across the unit square's edges,
so textures repeat without seams. Randomness comes from seeded generators only.
"""

import math
import random


class TileableNoise:
    """Value noise on a lattice that wraps every `period` cells, smoothly interpolated."""

    def __init__(self, seed, period):
        rng = random.Random(seed)
        self.period = period
        self.values = [rng.random() for _ in range(period * period)]

    def at(self, u, v):
        p = self.period
        x, y = u * p, v * p
        ix, iy = math.floor(x), math.floor(y)
        fx, fy = x - ix, y - iy
        sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        x0, y0 = ix % p, iy % p
        x1, y1 = (x0 + 1) % p, (y0 + 1) % p
        v00 = self.values[y0 * p + x0]
        v10 = self.values[y0 * p + x1]
        v01 = self.values[y1 * p + x0]
        v11 = self.values[y1 * p + x1]
        top = v00 + (v10 - v00) * sx
        bottom = v01 + (v11 - v01) * sx
        return top + (bottom - top) * sy


class Fractal:
    """Sum of octaves of tileable noise, each twice the frequency and half the weight; 0..1."""

    def __init__(self, seed, base_period, octaves):
        self.layers = [TileableNoise(seed * 31 + k, base_period << k) for k in range(octaves)]

    def at(self, u, v):
        total, weight, norm = 0.0, 1.0, 0.0
        for layer in self.layers:
            total += layer.at(u, v) * weight
            norm += weight
            weight *= 0.5
        return total / norm


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def smoothstep(edge0, edge1, x):
    t = max(0.0, min(1.0, (x - edge0) / (edge1 - edge0)))
    return t * t * (3 - 2 * t)


def scale(colour, k):
    return tuple(max(0.0, min(1.0, c * k)) for c in colour)


# ---------------------------------------------------------------------------------------
# Surfaces

def grass():
    """Meadow: green with lighter and darker tufts, a few bare-earth patches; also its height."""
    broad = Fractal(11, 4, 3)
    fine = Fractal(12, 32, 3)
    patches = Fractal(13, 3, 2)
    dark, light = (0.20, 0.33, 0.10), (0.42, 0.58, 0.20)
    earth = (0.46, 0.36, 0.24)

    def height(u, v):
        return 0.6 * fine.at(u, v) + 0.4 * broad.at(u, v)

    def colour(u, v):
        g = mix(dark, light, smoothstep(0.25, 0.75, broad.at(u, v)) * 0.6 + fine.at(u, v) * 0.4)
        bare = smoothstep(0.62, 0.72, patches.at(u, v))
        c = mix(g, scale(earth, 0.8 + 0.4 * fine.at(u, v)), bare)
        return c + (1.0,)
    return colour, height


def planks():
    """Crate side: a dark frame with corner plates around three horizontal boards with grain."""
    grain = Fractal(21, 8, 3)
    knots = Fractal(22, 6, 2)
    wood = (0.66, 0.47, 0.27)
    frame_wood = (0.46, 0.31, 0.17)

    def colour(u, v):
        frame = u < 0.12 or u > 0.88 or v < 0.12 or v > 0.88
        corner = (u < 0.14 or u > 0.86) and (v < 0.14 or v > 0.86)
        if corner:
            metal = 0.35 + 0.15 * grain.at(u * 4 % 1, v * 4 % 1)
            return (metal, metal * 1.02, metal * 1.08)
        if frame:
            streak = grain.at(u * 0.25, v if u < 0.12 or u > 0.88 else u)
            base = frame_wood
        else:
            streak = grain.at(u, v * 0.2)
            base = wood
        board = (v - 0.12) / 0.76 * 3.0
        seam = 0.55 if (not frame and min(board % 1.0, 1 - board % 1.0) < 0.03) else 1.0
        knot = 1.0 - 0.25 * smoothstep(0.7, 0.8, knots.at(u, v))
        k = (0.75 + 0.5 * streak) * seam * knot
        return scale(base, k)
    return colour


def crate_specular():
    """Specular colour of the crate: bright metal corners, dull wood. Grey, but stored as
    colour: the specular slot multiplies the material's specular colour by all three
    channels, and a one-channel image would read as red."""
    def grey(u, v):
        corner = (u < 0.14 or u > 0.86) and (v < 0.14 or v > 0.86)
        return (0.9, 0.9, 0.9) if corner else (0.18, 0.18, 0.18)
    return grey


def leaves():
    """Foliage: clusters of leaves, darker in the gaps; alpha marks the gaps."""
    clusters = Fractal(31, 8, 3)
    detail = Fractal(32, 32, 2)
    deep, bright = (0.09, 0.24, 0.08), (0.30, 0.52, 0.16)

    def colour(u, v):
        c = clusters.at(u, v)
        d = detail.at(u, v)
        t = smoothstep(0.35, 0.7, c * 0.7 + d * 0.3)
        rgb = mix(deep, bright, t)
        return rgb + (0.4 + 0.6 * t,)
    return colour


def bark():
    """Bark: vertical furrows with rough grey-brown ridges."""
    ridges = Fractal(41, 6, 3)
    rough = Fractal(42, 24, 2)
    ridge, furrow = (0.45, 0.36, 0.27), (0.20, 0.15, 0.11)

    def colour(u, v):
        wave = 0.5 + 0.5 * math.sin((u * 10 + ridges.at(u, v * 0.3) * 2.0) * 2 * math.pi)
        t = smoothstep(0.2, 0.8, wave) * 0.8 + rough.at(u, v) * 0.2
        return mix(furrow, ridge, t)
    return colour


def stalk():
    """Stalk: a green stem darkening at its rings, a golden crown at the top (v = 0)."""
    streaks = Fractal(51, 8, 2)
    stem_dark, stem_light = (0.18, 0.38, 0.12), (0.45, 0.66, 0.22)
    crown_a, crown_b = (0.95, 0.66, 0.12), (0.85, 0.28, 0.10)

    def colour(u, v):
        if v < 0.18:
            t = 0.5 + 0.5 * math.sin(u * 12 * 2 * math.pi)
            return mix(crown_a, crown_b, t * smoothstep(0.0, 0.18, v))
        ring = abs(((v - 0.18) / 0.82 * 8) % 1.0 - 0.5) * 2
        k = 0.7 + 0.3 * smoothstep(0.0, 0.3, ring)
        return scale(mix(stem_dark, stem_light, streaks.at(u, v)), k)
    return colour


def figure():
    """Walker's atlas: shirt with stripes (top left), trousers (top right), skin (bottom left),
    boots (bottom right). UVs of each body part land in their quadrant."""
    weave = Fractal(61, 32, 2)

    def colour(u, v):
        n = 0.9 + 0.2 * weave.at(u, v)
        if v < 0.5 and u < 0.5:
            stripe = 1.0 if int(v * 16) % 2 == 0 else 0.82
            return scale((0.16, 0.45, 0.62), n * stripe) + (1.0,)
        if v < 0.5:
            return scale((0.22, 0.22, 0.30), n) + (1.0,)
        if u < 0.5:
            return scale((0.86, 0.62, 0.46), n) + (1.0,)
        return scale((0.30, 0.19, 0.11), n) + (1.0,)
    return colour


def stone():
    """Stone blocks: speckled grey-blue granite in courses, with chiselled joints; also height."""
    grain = Fractal(71, 16, 4)
    veins = Fractal(72, 4, 3)
    granite_dark, granite_light = (0.34, 0.36, 0.40), (0.66, 0.66, 0.68)

    def joint_depth(u, v):
        # Four courses, alternate courses shifted by half a block; joints 0.02 wide.
        course = int(v * 4)
        shifted = (u + (0.25 if course % 2 else 0.0)) % 1.0
        dv = min((v * 4) % 1.0, 1 - (v * 4) % 1.0) / 4
        du = min((shifted * 2) % 1.0, 1 - (shifted * 2) % 1.0) / 2
        d = min(du, dv)
        return 1.0 - smoothstep(0.004, 0.014, d)

    def height(u, v):
        return 0.75 + 0.25 * grain.at(u, v) - 0.6 * joint_depth(u, v)

    def colour(u, v):
        g = grain.at(u, v)
        vein = 1.0 - 0.35 * smoothstep(0.48, 0.5, veins.at(u, v)) * (1 - smoothstep(0.5, 0.52, veins.at(u, v)))
        c = scale(mix(granite_dark, granite_light, g), vein)
        return scale(c, 1.0 - 0.45 * joint_depth(u, v))
    return colour, height


def normal_map(height, size, strength):
    """Tangent-space normal map (encoded x*0.5+0.5, +Y = up in the texture, v grows downwards)
    from a tileable height function sampled on a size x size grid."""
    step = 1.0 / size
    heights = [[height((x + 0.5) * step, (y + 0.5) * step) for x in range(size)] for y in range(size)]

    def colour(u, v):
        x, y = int(u * size), int(v * size)
        dx = heights[y][(x + 1) % size] - heights[y][(x - 1) % size]
        dy = heights[(y + 1) % size][x] - heights[(y - 1) % size][x]
        nx, ny, nz = -dx * strength, dy * strength, 1.0
        length = math.sqrt(nx * nx + ny * ny + nz * nz)
        return (nx / length * 0.5 + 0.5, ny / length * 0.5 + 0.5, nz / length * 0.5 + 0.5)
    return colour


def worn_metal():
    """Lamp post: dark painted iron with worn, lighter scratches."""
    wear = Fractal(81, 8, 4)
    paint, bare = (0.10, 0.13, 0.12), (0.42, 0.40, 0.36)

    def colour(u, v):
        t = smoothstep(0.6, 0.75, wear.at(u, v))
        return mix(paint, bare, t) + (1.0,)
    return colour


def occlusion():
    """Lamp post's ambient occlusion / roughness / metal mask: mostly bright, darker seams.
    Grey stored as colour, as the ambient slot is a colour (see crate_specular)."""
    soot = Fractal(82, 4, 3)

    def grey(u, v):
        band = 1.0 - 0.5 * (1 - smoothstep(0.0, 0.06, abs(v - 0.5)))
        value = max(0.0, min(1.0, (0.55 + 0.45 * soot.at(u, v)) * band))
        return (value, value, value)
    return grey


def glow():
    """Bulb glow in linear light: a hot warm core up to 4.5 fading to a soft 0.3 rim."""
    def colour(u, v):
        r = math.hypot(u - 0.5, v - 0.5) * 2
        core = 4.5 * math.exp(-r * r * 6.0) + 0.3
        return (core * 1.0, core * 0.78, core * 0.45)
    return colour


def orb():
    """Chaser: glossy red shell with a pale equator band and dark pole caps."""
    speck = Fractal(91, 16, 2)

    def colour(u, v):
        n = 0.92 + 0.16 * speck.at(u, v)
        if abs(v - 0.5) < 0.05:
            return scale((0.92, 0.88, 0.78), n)
        if abs(v - 0.5) > 0.42:
            return scale((0.12, 0.10, 0.10), n)
        return scale((0.78, 0.12, 0.08), n)
    return colour
