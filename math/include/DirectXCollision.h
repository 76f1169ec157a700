// Bounding volumes: axis-aligned boxes, spheres, oriented boxes and view
// frusta, with the containment and intersection tests used for culling.
//
// Planes are (a, b, c, d) with the outward normal (a, b, c): a point p lies
// outside a plane when a·p.x + b·p.y + c·p.z + d > 0. Frusta look down their
// local +Z axis (left-handed), with slopes x/z and y/z of their four sides.
#pragma once

#include <DirectXMath.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <utility>

namespace DirectX {

// DISJOINT is 0, so the other two results convert to true. With Contains the result describes the
// argument: CONTAINS means it lies within the object called. With ContainedBy it describes the
// object itself, which then lies within the planes.
enum ContainmentType {
    DISJOINT = 0,
    INTERSECTS = 1,
    CONTAINS = 2,
};

// FRONT is the side the normal points to, where the signed distance is positive. With outward
// normals FRONT therefore means outside and BACK inside. Unlike ContainmentType, 0 is not the "no
// contact" value, so compare by name.
enum PlaneIntersectionType {
    FRONT = 0,
    INTERSECTING = 1,
    BACK = 2,
};

// Forward declarations let BoundingSphere name the box types in its signatures; the bodies that
// need the complete types follow after each box is defined.
struct BoundingBox;
struct BoundingOrientedBox;
struct BoundingFrustum;

namespace Internal {
// Where a box (centre c, half-extents e along the given unit axes) lies with
// respect to a normalised plane: the projected radius decides.
struct PlaneSide {
    // With both flags false the box straddles the plane or just touches it. Both cannot be true as
    // long as the extents are non-negative.
    bool outside;
    bool inside;
};
inline PlaneSide BoxPlaneSide(FXMVECTOR center, FXMVECTOR extents, FXMVECTOR plane) noexcept
{
    // plane[3] is added by hand because XMLoadFloat3 leaves w at 0, and a four-component dot
    // product would drop the plane's offset.
    const float dist = plane[0] * center[0] + plane[1] * center[1] + plane[2] * center[2] + plane[3];
    const float radius =
        extents[0] * std::fabs(plane[0]) + extents[1] * std::fabs(plane[1]) + extents[2] * std::fabs(plane[2]);
    return {dist > radius, dist < -radius};
}
// The same test for a turned box: the rows of axes are the box's unit axes in world space, and
// each extent counts by the share of its axis that lies along the normal. With identity axes it
// reduces to BoxPlaneSide.
inline PlaneSide OrientedBoxPlaneSide(FXMVECTOR center, FXMVECTOR extents, CXMMATRIX axes, FXMVECTOR plane) noexcept
{
    const float dist = plane[0] * center[0] + plane[1] * center[1] + plane[2] * center[2] + plane[3];
    const float radius = extents[0] * std::fabs(XMVector3Dot(plane, axes.r[0])[0]) +
                         extents[1] * std::fabs(XMVector3Dot(plane, axes.r[1])[0]) +
                         extents[2] * std::fabs(XMVector3Dot(plane, axes.r[2])[0]);
    return {dist > radius, dist < -radius};
}
// One plane with the box wholly outside proves separation, so the loop stops there, while CONTAINS
// needs every plane to report inside. INTERSECTS is what remains, including a box outside the
// region that no single plane separates from it. A count of 0 gives CONTAINS.
inline ContainmentType Combine(const PlaneSide* sides, size_t count) noexcept
{
    bool allInside = true;
    for (size_t i = 0; i < count; ++i) {
        if (sides[i].outside)
            return DISJOINT;
        allInside = allInside && sides[i].inside;
    }
    return allInside ? CONTAINS : INTERSECTS;
}
// General 4×4 inverse in double precision (adjugate over determinant).
inline void InvertDouble(const double a[4][4], double out[4][4]) noexcept
{
    // s0 to s5 are the 2×2 minors of the top two rows and c0 to c5 those of the bottom two, over
    // the column pairs 01, 02, 03, 12, 13, 23. Pairs i and 5 − i use complementary columns, which
    // is why the determinant multiplies s0 by c5, s1 by c4 and so on.
    const double s0 = a[0][0] * a[1][1] - a[0][1] * a[1][0], s1 = a[0][0] * a[1][2] - a[0][2] * a[1][0];
    const double s2 = a[0][0] * a[1][3] - a[0][3] * a[1][0], s3 = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    const double s4 = a[0][1] * a[1][3] - a[0][3] * a[1][1], s5 = a[0][2] * a[1][3] - a[0][3] * a[1][2];
    const double c0 = a[2][0] * a[3][1] - a[2][1] * a[3][0], c1 = a[2][0] * a[3][2] - a[2][2] * a[3][0];
    const double c2 = a[2][0] * a[3][3] - a[2][3] * a[3][0], c3 = a[2][1] * a[3][2] - a[2][2] * a[3][1];
    const double c4 = a[2][1] * a[3][3] - a[2][3] * a[3][1], c5 = a[2][2] * a[3][3] - a[2][3] * a[3][2];
    // The bracket is the determinant. The matrix must be invertible, since a zero here turns the
    // output into infinities or NaNs.
    const double inv = 1.0 / (s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);
    // The last rows still read a, so out must be a separate array.
    out[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * inv;
    out[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * inv;
    out[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * inv;
    out[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * inv;
    out[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * inv;
    out[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * inv;
    out[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * inv;
    out[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * inv;
    out[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * inv;
    out[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * inv;
    out[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * inv;
    out[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * inv;
    out[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * inv;
    out[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * inv;
    out[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * inv;
    out[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * inv;
}
// Unit corner offsets, near face (z = +1) first, counter-clockwise from (−1, −1).
inline constexpr float BoxCornerOffsets[8][3] = {
    {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
};
inline XMVECTOR LoadPoint(const XMFLOAT3& p) noexcept
{
    return XMVECTOR{p.x, p.y, p.z, 1.0f};
}
} // namespace Internal

// ---------------------------------------------------------------------------
// BoundingSphere
// ---------------------------------------------------------------------------
struct BoundingSphere {
    XMFLOAT3 Center;
    // Expected to be non-negative: several tests compare against its square, where a negative
    // radius would pass for a positive one.
    float Radius;

    // The default is a unit sphere, not an empty one, so it is no neutral start for a series of
    // CreateMerged calls.
    BoundingSphere() noexcept
        : Center(0, 0, 0)
        , Radius(1.0f)
    {}
    constexpr BoundingSphere(const XMFLOAT3& center, float radius) noexcept
        : Center(center)
        , Radius(radius)
    {}

    // Centre transformed as a point; radius scaled by the largest axis scale.
    void XM_CALLCONV Transform(BoundingSphere& Out, FXMMATRIX M) const noexcept
    {
        const XMVECTOR center = XMVector3Transform(XMLoadFloat3(&Center), M);
        // A sphere cannot stretch along one axis, so the largest scale is used and the result
        // still encloses the shape for a matrix built of scale, rotation and translation. Example:
        // rows of length 1, 2 and 3 turn radius 2 into 6. Comparing squares leaves a single square
        // root.
        const float scaleSq =
            XMMax(XMVector3LengthSq(M.r[0])[0], XMMax(XMVector3LengthSq(M.r[1])[0], XMVector3LengthSq(M.r[2])[0]));
        XMStoreFloat3(&Out.Center, center);
        Out.Radius = Radius * std::sqrt(scaleSq);
    }
    // Applies scale, then rotation, then translation. Scale multiplies Radius directly, so it must
    // not be negative.
    void XM_CALLCONV Transform(BoundingSphere& Out, float Scale, FXMVECTOR Rotation,
                               FXMVECTOR Translation) const noexcept
    {
        const XMVECTOR center = XMVector3Rotate(XMLoadFloat3(&Center) * Scale, Rotation) + Translation;
        XMStoreFloat3(&Out.Center, center);
        Out.Radius = Radius * Scale;
    }

    ContainmentType XM_CALLCONV Contains(FXMVECTOR Point) const noexcept
    {
        // Comparing squares avoids the root; a point exactly on the surface counts as contained.
        const float distSq = XMVector3LengthSq(Point - XMLoadFloat3(&Center))[0];
        return distSq <= Radius * Radius ? CONTAINS : DISJOINT;
    }
    ContainmentType Contains(const BoundingSphere& sh) const noexcept
    {
        // The true distance is needed because Radius - sh.Radius can be negative. Example: radius
        // 1 against radius 3 at distance 1 compares −2 >= 1 and gives INTERSECTS; with squares, 4
        // >= 1 would claim that the small sphere contains the large one.
        const float dist = XMVector3Length(XMLoadFloat3(&sh.Center) - XMLoadFloat3(&Center))[0];
        if (Radius + sh.Radius < dist)
            return DISJOINT;
        return (Radius - sh.Radius >= dist) ? CONTAINS : INTERSECTS;
    }
    ContainmentType Contains(const BoundingBox& box) const noexcept;

    bool Intersects(const BoundingSphere& sh) const noexcept
    {
        // Spheres that only touch intersect, in line with Contains, whose DISJOINT test is strict.
        const float distSq = XMVector3LengthSq(XMLoadFloat3(&sh.Center) - XMLoadFloat3(&Center))[0];
        const float radii = Radius + sh.Radius;
        return distSq <= radii * radii;
    }
    bool Intersects(const BoundingBox& box) const noexcept;
    PlaneIntersectionType XM_CALLCONV Intersects(FXMVECTOR Plane) const noexcept
    {
        // XMPlaneDotCoord takes the point's w as 1, so the 0 from XMLoadFloat3 does not matter.
        // The value is a distance only for a unit normal, which the comparison with Radius relies
        // on.
        const float dist = XMPlaneDotCoord(Plane, XMLoadFloat3(&Center))[0];
        if (dist > Radius)
            return FRONT;
        if (dist < -Radius)
            return BACK;
        return INTERSECTING;
    }
    // Ray from Origin along the unit Direction; Dist receives the distance to
    // the first hit (0 when the origin is inside).
    bool XM_CALLCONV Intersects(FXMVECTOR Origin, FXMVECTOR Direction, float& Dist) const noexcept
    {
        // l runs from the ray's origin to the centre, s is its length along the ray, and mSq is
        // the squared distance from the centre to the ray's line, by Pythagoras. Example: centre
        // (0, 0, 5), radius 1, origin 0, direction +Z give s = 5, lSq = 25, mSq = 0, then q = 1
        // and Dist = 4.
        const XMVECTOR l = XMLoadFloat3(&Center) - Origin;
        const float s = XMVector3Dot(l, Direction)[0];
        const float lSq = XMVector3Dot(l, l)[0];
        const float rSq = Radius * Radius;
        const float mSq = lSq - s * s;
        // From outside, the ray misses when the centre lies behind it (s < 0) or its line passes
        // farther away than Radius. From inside it hits in every direction, so both checks depend
        // on lSq > rSq.
        if (lSq > rSq && (s < 0.0f || mSq > rSq)) {
            Dist = 0.0f;
            return false;
        }
        // q is half the chord that the sphere cuts from the line, so s - q is where the ray
        // enters.
        const float q = std::sqrt(XMMax(rSq - mSq, 0.0f));
        Dist = lSq > rSq ? s - q : 0.0f;
        return true;
    }

    ContainmentType XM_CALLCONV ContainedBy(FXMVECTOR Plane0, FXMVECTOR Plane1, FXMVECTOR Plane2, GXMVECTOR Plane3,
                                            HXMVECTOR Plane4, HXMVECTOR Plane5) const noexcept
    {
        // The planes need outward unit normals, because the signed distances are compared with
        // Radius. Their order does not affect the result.
        const XMVECTOR planes[6] = {Plane0, Plane1, Plane2, Plane3, Plane4, Plane5};
        const XMVECTOR center = XMLoadFloat3(&Center);
        bool allInside = true;
        for (const XMVECTOR& plane : planes) {
            const float dist = XMPlaneDotCoord(plane, center)[0];
            if (dist > Radius)
                return DISJOINT;
            // Strict, so a sphere that touches a plane from the inside gives INTERSECTS rather
            // than CONTAINS.
            allInside = allInside && dist < -Radius;
        }
        return allInside ? CONTAINS : INTERSECTS;
    }

    // The smallest sphere enclosing both.
    static void CreateMerged(BoundingSphere& Out, const BoundingSphere& S1, const BoundingSphere& S2) noexcept
    {
        // Centres and radii are copied before Out is written, so Out may be S1 or S2.
        const XMVECTOR c1 = XMLoadFloat3(&S1.Center);
        const XMVECTOR d = XMLoadFloat3(&S2.Center) - c1;
        const float dist = XMVector3Length(d)[0];
        const float r1 = S1.Radius, r2 = S2.Radius;
        // When one sphere lies inside the other, the larger is the answer. These returns also
        // catch coinciding centres: at dist 0 one of the two differences is at least 0, so the
        // division by dist further down is not reached.
        if (r1 + r2 >= dist) {
            if (r1 - r2 >= dist) {
                Out = S1;
                return;
            }
            if (r2 - r1 >= dist) {
                Out = S2;
                return;
            }
        }
        const XMVECTOR n = d / dist;
        // Positions are measured along the line from c1 toward the second centre, with c1 at 0; t1
        // and t2 are the outermost surface points. Example: r1 = 1, r2 = 2, dist = 5 give t1 =
        // min(−1, 3) = −1 and t2 = max(1, 7) = 7, so half = 4 and the new centre sits 3 from c1.
        const float t1 = XMMin(-r1, dist - r2);
        const float t2 = XMMax(r1, dist + r2);
        const float half = (t2 - t1) * 0.5f;
        XMStoreFloat3(&Out.Center, c1 + n * (half + t1));
        Out.Radius = half;
    }
    // Centre = box centre, radius = length of the extents.
    static void CreateFromBoundingBox(BoundingSphere& Out, const BoundingBox& box) noexcept;
    static void CreateFromBoundingBox(BoundingSphere& Out, const BoundingOrientedBox& box) noexcept;
    // A sphere around the points (not necessarily the smallest): starts from
    // the farthest pair of axis extremes and grows to take in the rest.
    static void CreateFromPoints(BoundingSphere& Out, size_t Count, const XMFLOAT3* pPoints, size_t Stride) noexcept
    {
        auto point = [&](size_t i) {
            // Stride counts bytes, not elements, so positions can be read in place from
            // interleaved vertices.
            return XMLoadFloat3(reinterpret_cast<const XMFLOAT3*>(reinterpret_cast<const char*>(pPoints) + i * Stride));
        };
        // point(0) is read unconditionally below, so an empty set has to leave here. It yields
        // radius 0, not the default constructor's 1.
        if (Count == 0) {
            Out = BoundingSphere(XMFLOAT3(0, 0, 0), 0.0f);
            return;
        }
        // These hold whole points, not single coordinates: minP[0] is the point with the smallest
        // x. The distance between an axis's two extremes is then taken in all three dimensions.
        XMVECTOR minP[3], maxP[3];
        for (int axis = 0; axis < 3; ++axis)
            minP[axis] = maxP[axis] = point(0);
        for (size_t i = 1; i < Count; ++i) {
            const XMVECTOR p = point(i);
            for (int axis = 0; axis < 3; ++axis) {
                if (p[axis] < minP[axis][axis])
                    minP[axis] = p;
                if (p[axis] > maxP[axis][axis])
                    maxP[axis] = p;
            }
        }
        int widest = 0;
        // A squared length is never negative, so the first axis replaces this start value even
        // when all points coincide, and the square root below does not see −1.
        float widestSq = -1.0f;
        for (int axis = 0; axis < 3; ++axis) {
            const float lengthSq = XMVector3LengthSq(maxP[axis] - minP[axis])[0];
            if (lengthSq > widestSq) {
                widestSq = lengthSq;
                widest = axis;
            }
        }
        XMVECTOR center = (minP[widest] + maxP[widest]) * 0.5f;
        float radius = std::sqrt(widestSq) * 0.5f;
        for (size_t i = 0; i < Count; ++i) {
            const XMVECTOR delta = point(i) - center;
            const float dist = XMVector3Length(delta)[0];
            // The grown sphere touches the new point and the far side of the old sphere, so points
            // already enclosed stay enclosed and one pass is enough. Example: radius 2 and a point
            // at distance 4 give radius 3 and a shift of 4 × (1 / 4) = 1. Since dist exceeds
            // radius, the division cannot be by zero.
            if (dist > radius) {
                // Grow just enough to reach the point, moving the centre toward it.
                const float newRadius = (radius + dist) * 0.5f;
                center = center + delta * ((newRadius - radius) / dist);
                radius = newRadius;
            }
        }
        XMStoreFloat3(&Out.Center, center);
        Out.Radius = radius;
    }
};

// ---------------------------------------------------------------------------
// BoundingBox (axis aligned)
// ---------------------------------------------------------------------------
struct BoundingBox {
    static constexpr size_t CORNER_COUNT = 8;

    XMFLOAT3 Center;
    // Half-sizes: the box runs from Center − Extents to Center + Extents. They must not be
    // negative, or the minimum would lie above the maximum and the range comparisons would fail.
    XMFLOAT3 Extents;

    BoundingBox() noexcept
        : Center(0, 0, 0)
        , Extents(1.0f, 1.0f, 1.0f)
    {}
    constexpr BoundingBox(const XMFLOAT3& center, const XMFLOAT3& extents) noexcept
        : Center(center)
        , Extents(extents)
    {}

    // The axis-aligned box of the eight corners transformed as points (w = 1,
    // no divide).
    void XM_CALLCONV Transform(BoundingBox& Out, FXMMATRIX M) const noexcept
    {
        // Both fields are loaded before Out is written, so Out may be this box. A turned box
        // grows: extents of 1 turned 45 degrees about Z become about 1.414 in x and y. Repeated
        // transforms add up, so start from the untransformed box each time.
        const XMVECTOR center = XMLoadFloat3(&Center);
        const XMVECTOR extents = XMLoadFloat3(&Extents);
        // This is corner 0 of BoxCornerOffsets written out; it seeds lo and hi, which is why the
        // loop starts at 1.
        XMVECTOR lo = XMVector3Transform(center + extents * XMVECTOR{-1, -1, 1, 0}, M);
        XMVECTOR hi = lo;
        for (size_t i = 1; i < CORNER_COUNT; ++i) {
            const float* o = Internal::BoxCornerOffsets[i];
            const XMVECTOR corner = XMVector3Transform(center + extents * XMVECTOR{o[0], o[1], o[2], 0}, M);
            lo = XMVectorMin(lo, corner);
            hi = XMVectorMax(hi, corner);
        }
        XMStoreFloat3(&Out.Center, (lo + hi) * 0.5f);
        XMStoreFloat3(&Out.Extents, (hi - lo) * 0.5f);
    }
    // Corners scaled, rotated by the quaternion, then translated.
    void XM_CALLCONV Transform(BoundingBox& Out, float Scale, FXMVECTOR Rotation, FXMVECTOR Translation) const noexcept
    {
        const XMVECTOR center = XMLoadFloat3(&Center);
        const XMVECTOR extents = XMLoadFloat3(&Extents);
        // An empty range, with the minimum at +infinity and the maximum at −infinity, so the first
        // corner replaces both and the loop can start at 0.
        XMVECTOR lo = XMVectorSplatInfinity(), hi = -XMVectorSplatInfinity();
        for (size_t i = 0; i < CORNER_COUNT; ++i) {
            const float* o = Internal::BoxCornerOffsets[i];
            const XMVECTOR corner =
                XMVector3Rotate((center + extents * XMVECTOR{o[0], o[1], o[2], 0}) * Scale, Rotation) + Translation;
            lo = XMVectorMin(lo, corner);
            hi = XMVectorMax(hi, corner);
        }
        XMStoreFloat3(&Out.Center, (lo + hi) * 0.5f);
        XMStoreFloat3(&Out.Extents, (hi - lo) * 0.5f);
    }

    // Corners in the order: z = +extent face (−x−y, +x−y, +x+y, −x+y), then the
    // z = −extent face in the same order.
    void GetCorners(XMFLOAT3* Corners) const noexcept
    {
        // Corners must have room for CORNER_COUNT entries.
        const XMVECTOR center = XMLoadFloat3(&Center);
        const XMVECTOR extents = XMLoadFloat3(&Extents);
        for (size_t i = 0; i < CORNER_COUNT; ++i) {
            const float* o = Internal::BoxCornerOffsets[i];
            XMStoreFloat3(&Corners[i], center + extents * XMVECTOR{o[0], o[1], o[2], 0});
        }
    }

    ContainmentType XM_CALLCONV Contains(FXMVECTOR Point) const noexcept
    {
        // The absolute offset folds both sides of each axis into one, so a single comparison
        // covers two opposite faces. A point on a face counts as contained.
        const XMVECTOR offset = XMVectorAbs(Point - XMLoadFloat3(&Center));
        return XMVector3LessOrEqual(offset, XMLoadFloat3(&Extents)) ? CONTAINS : DISJOINT;
    }
    ContainmentType Contains(const BoundingSphere& sh) const noexcept
    {
        if (!Intersects(sh))
            return DISJOINT;
        const XMVECTOR center = XMLoadFloat3(&sh.Center);
        const XMVECTOR radius = XMVectorReplicate(sh.Radius);
        const XMVECTOR boxCenter = XMLoadFloat3(&Center), boxExtents = XMLoadFloat3(&Extents);
        // The sphere fits when its own axis-aligned box does. This check alone could not tell a
        // straddling sphere from a separate one, hence the overlap test before it.
        const bool inside = XMVector3LessOrEqual(boxCenter - boxExtents, center - radius) &&
                            XMVector3LessOrEqual(center + radius, boxCenter + boxExtents);
        return inside ? CONTAINS : INTERSECTS;
    }
    ContainmentType Contains(const BoundingBox& box) const noexcept
    {
        const XMVECTOR minA = XMLoadFloat3(&Center) - XMLoadFloat3(&Extents);
        const XMVECTOR maxA = XMLoadFloat3(&Center) + XMLoadFloat3(&Extents);
        const XMVECTOR minB = XMLoadFloat3(&box.Center) - XMLoadFloat3(&box.Extents);
        const XMVECTOR maxB = XMLoadFloat3(&box.Center) + XMLoadFloat3(&box.Extents);
        // The boxes overlap only if their ranges overlap on all three axes, so a gap on one is
        // enough for DISJOINT. Shared faces count as overlap: x ranges 0 to 2 and 2 to 4 pass.
        if (!(XMVector3LessOrEqual(minA, maxB) && XMVector3LessOrEqual(minB, maxA)))
            return DISJOINT;
        return (XMVector3LessOrEqual(minA, minB) && XMVector3LessOrEqual(maxB, maxA)) ? CONTAINS : INTERSECTS;
    }

    bool Intersects(const BoundingSphere& sh) const noexcept
    {
        const XMVECTOR center = XMLoadFloat3(&sh.Center);
        const XMVECTOR lo = XMLoadFloat3(&Center) - XMLoadFloat3(&Extents);
        const XMVECTOR hi = XMLoadFloat3(&Center) + XMLoadFloat3(&Extents);
        // Clamping the centre to the box gives the nearest point of the box, or the centre itself
        // when it is inside. Example: a box from −1 to 1 on each axis and a centre at (3, 0, 0)
        // give (1, 0, 0) and squared distance 4, so a sphere of radius 2 just touches and counts.
        const XMVECTOR nearest = XMVectorClamp(center, lo, hi);
        return XMVector3LengthSq(center - nearest)[0] <= sh.Radius * sh.Radius;
    }
    bool Intersects(const BoundingBox& box) const noexcept { return Contains(box) != DISJOINT; }
    PlaneIntersectionType XM_CALLCONV Intersects(FXMVECTOR Plane) const noexcept
    {
        const Internal::PlaneSide side = Internal::BoxPlaneSide(XMLoadFloat3(&Center), XMLoadFloat3(&Extents), Plane);
        return side.outside ? FRONT : (side.inside ? BACK : INTERSECTING);
    }
    // Ray from Origin along the unit Direction (slab test); Dist receives the
    // distance to the entry point (0 when the origin is inside).
    bool XM_CALLCONV Intersects(FXMVECTOR Origin, FXMVECTOR Direction, float& Dist) const noexcept
    {
        // tMin and tMax bound the stretch of the ray that lies in all slabs handled so far.
        // Starting tMin at 0 rejects boxes behind the origin and makes Dist 0 for an origin
        // inside.
        float tMin = 0.0f, tMax = FLT_MAX;
        for (int axis = 0; axis < 3; ++axis) {
            const float lo = (&Center.x)[axis] - (&Extents.x)[axis];
            const float hi = (&Center.x)[axis] + (&Extents.x)[axis];
            // The ray runs practically parallel to this slab and neither enters nor leaves it. The
            // origin must already lie between the two faces, and the division below is skipped.
            if (std::fabs(Direction[axis]) < 1e-20f) {
                if (Origin[axis] < lo || Origin[axis] > hi) {
                    Dist = 0.0f;
                    return false;
                }
                continue;
            }
            const float inv = 1.0f / Direction[axis];
            float t1 = (lo - Origin[axis]) * inv, t2 = (hi - Origin[axis]) * inv;
            // Against a negative direction the ray meets hi before lo, so the pair is swapped to
            // keep t1 the entry and t2 the exit. Example: lo = −1, hi = 1, origin 5, direction −1
            // give 6 and 4, swapped to 4 and 6.
            if (t1 > t2)
                std::swap(t1, t2);
            tMin = XMMax(tMin, t1);
            tMax = XMMin(tMax, t2);
            // The latest entry lies beyond the earliest exit, so no part of the ray is inside all
            // slabs at once.
            if (tMin > tMax) {
                Dist = 0.0f;
                return false;
            }
        }
        Dist = tMin;
        return true;
    }

    ContainmentType XM_CALLCONV ContainedBy(FXMVECTOR Plane0, FXMVECTOR Plane1, FXMVECTOR Plane2, GXMVECTOR Plane3,
                                            HXMVECTOR Plane4, HXMVECTOR Plane5) const noexcept
    {
        const XMVECTOR center = XMLoadFloat3(&Center), extents = XMLoadFloat3(&Extents);
        // All six sides are worked out before Combine looks at them; the planes need outward
        // normals but may come in any order.
        const Internal::PlaneSide sides[6] = {
            Internal::BoxPlaneSide(center, extents, Plane0), Internal::BoxPlaneSide(center, extents, Plane1),
            Internal::BoxPlaneSide(center, extents, Plane2), Internal::BoxPlaneSide(center, extents, Plane3),
            Internal::BoxPlaneSide(center, extents, Plane4), Internal::BoxPlaneSide(center, extents, Plane5)};
        return Internal::Combine(sides, 6);
    }

    // Union: min of the minima, max of the maxima.
    static void CreateMerged(BoundingBox& Out, const BoundingBox& b1, const BoundingBox& b2) noexcept
    {
        // Centres and extents cannot be merged directly, so both boxes are turned into minimum and
        // maximum corners. Both results are ready before Out is written, so Out may be b1 or b2.
        const XMVECTOR lo = XMVectorMin(XMLoadFloat3(&b1.Center) - XMLoadFloat3(&b1.Extents),
                                        XMLoadFloat3(&b2.Center) - XMLoadFloat3(&b2.Extents));
        const XMVECTOR hi = XMVectorMax(XMLoadFloat3(&b1.Center) + XMLoadFloat3(&b1.Extents),
                                        XMLoadFloat3(&b2.Center) + XMLoadFloat3(&b2.Extents));
        XMStoreFloat3(&Out.Center, (lo + hi) * 0.5f);
        XMStoreFloat3(&Out.Extents, (hi - lo) * 0.5f);
    }
    static void CreateFromSphere(BoundingBox& Out, const BoundingSphere& sh) noexcept
    {
        // This box fits tightly, but going back through BoundingSphere::CreateFromBoundingBox does
        // not restore the sphere: its radius would come out as Radius × √3.
        Out.Center = sh.Center;
        Out.Extents = XMFLOAT3(sh.Radius, sh.Radius, sh.Radius);
    }
    // The box spanned by two opposite corners, in any order.
    static void XM_CALLCONV CreateFromPoints(BoundingBox& Out, FXMVECTOR pt1, FXMVECTOR pt2) noexcept
    {
        const XMVECTOR lo = XMVectorMin(pt1, pt2), hi = XMVectorMax(pt1, pt2);
        XMStoreFloat3(&Out.Center, (lo + hi) * 0.5f);
        XMStoreFloat3(&Out.Extents, (hi - lo) * 0.5f);
    }
    // The box of Count points, Stride bytes apart.
    static void CreateFromPoints(BoundingBox& Out, size_t Count, const XMFLOAT3* pPoints, size_t Stride) noexcept
    {
        // pPoints is not read when Count is 0. The result is a box of zero size at the origin, not
        // the default constructor's box with extents of 1.
        if (Count == 0) {
            Out = BoundingBox(XMFLOAT3(0, 0, 0), XMFLOAT3(0, 0, 0));
            return;
        }
        const char* bytes = reinterpret_cast<const char*>(pPoints);
        XMVECTOR lo = XMLoadFloat3(pPoints), hi = lo;
        for (size_t i = 1; i < Count; ++i) {
            const XMVECTOR p = XMLoadFloat3(reinterpret_cast<const XMFLOAT3*>(bytes + i * Stride));
            lo = XMVectorMin(lo, p);
            hi = XMVectorMax(hi, p);
        }
        CreateFromPoints(Out, lo, hi);
    }
};

inline ContainmentType BoundingSphere::Contains(const BoundingBox& box) const noexcept
{
    if (!box.Intersects(*this))
        return DISJOINT;
    // Contained when every corner is inside the sphere.
    XMFLOAT3 corners[BoundingBox::CORNER_COUNT];
    // Corners are enough because a sphere is convex: with all eight inside, everything between
    // them is inside too. Since overlap is already established, a single corner outside settles on
    // INTERSECTS.
    box.GetCorners(corners);
    const XMVECTOR center = XMLoadFloat3(&Center);
    for (const XMFLOAT3& corner : corners)
        if (XMVector3LengthSq(XMLoadFloat3(&corner) - center)[0] > Radius * Radius)
            return INTERSECTS;
    return CONTAINS;
}
inline bool BoundingSphere::Intersects(const BoundingBox& box) const noexcept
{
    return box.Intersects(*this);
}
inline void BoundingSphere::CreateFromBoundingBox(BoundingSphere& Out, const BoundingBox& box) noexcept
{
    Out.Center = box.Center;
    // The length of the extents is the distance from the centre to a corner. Example: extents (1,
    // 2, 2) give √9 = 3.
    Out.Radius = XMVector3Length(XMLoadFloat3(&box.Extents))[0];
}

// ---------------------------------------------------------------------------
// BoundingOrientedBox
// ---------------------------------------------------------------------------
struct BoundingOrientedBox {
    static constexpr size_t CORNER_COUNT = 8;

    XMFLOAT3 Center;
    XMFLOAT3 Extents;
    XMFLOAT4 Orientation; // unit quaternion from box space to world space

    BoundingOrientedBox() noexcept
        : Center(0, 0, 0)
        , Extents(1.0f, 1.0f, 1.0f)
        , Orientation(0, 0, 0, 1.0f)
    {}
    constexpr BoundingOrientedBox(const XMFLOAT3& center, const XMFLOAT3& extents, const XMFLOAT4& orientation) noexcept
        : Center(center)
        , Extents(extents)
        , Orientation(orientation)
    {}

    // Extents scaled by the lengths of M's axes, orientation turned by M's
    // rotation, centre transformed as a point.
    void XM_CALLCONV Transform(BoundingOrientedBox& Out, FXMMATRIX M) const noexcept
    {
        // The row lengths are M's scales. Dividing them out leaves the pure rotation that
        // XMQuaternionRotationMatrix expects, so none of the three may be zero. Example: rows (0,
        // 2, 0), (−3, 0, 0), (0, 0, 1) give scales 2, 3, 1 and a quarter turn about Z.
        const float sx = XMVector3Length(M.r[0])[0], sy = XMVector3Length(M.r[1])[0], sz = XMVector3Length(M.r[2])[0];
        XMMATRIX rotation(M.r[0] / sx, M.r[1] / sy, M.r[2] / sz, g_XMIdentityR3.v);
        // XMQuaternionMultiply applies its first argument first: the box's own orientation, then
        // M's rotation. Swapped, M's turn would happen in the box's local frame.
        const XMVECTOR q = XMQuaternionMultiply(XMLoadFloat4(&Orientation), XMQuaternionRotationMatrix(rotation));
        XMStoreFloat4(&Out.Orientation, q);
        XMStoreFloat3(&Out.Center, XMVector3Transform(XMLoadFloat3(&Center), M));
        // The scales multiply the extents along the box's own axes, which is exact for a uniform
        // scale or an unturned box.
        XMStoreFloat3(&Out.Extents, XMLoadFloat3(&Extents) * XMVECTOR{sx, sy, sz, 0});
    }
    void XM_CALLCONV Transform(BoundingOrientedBox& Out, float Scale, FXMVECTOR Rotation,
                               FXMVECTOR Translation) const noexcept
    {
        // Each of these statements reads only the field it writes, so Out may be this box.
        XMStoreFloat4(&Out.Orientation, XMQuaternionMultiply(XMLoadFloat4(&Orientation), Rotation));
        XMStoreFloat3(&Out.Center, XMVector3Rotate(XMLoadFloat3(&Center) * Scale, Rotation) + Translation);
        XMStoreFloat3(&Out.Extents, XMLoadFloat3(&Extents) * Scale);
    }

    // Same corner order as BoundingBox::GetCorners, in world space.
    void GetCorners(XMFLOAT3* Corners) const noexcept
    {
        const XMVECTOR center = XMLoadFloat3(&Center), extents = XMLoadFloat3(&Extents);
        const XMVECTOR q = XMLoadFloat4(&Orientation);
        for (size_t i = 0; i < CORNER_COUNT; ++i) {
            const float* o = Internal::BoxCornerOffsets[i];
            // The offset is rotated before the centre is added, so the box turns about its own
            // centre and not about the world origin.
            XMStoreFloat3(&Corners[i], XMVector3Rotate(extents * XMVECTOR{o[0], o[1], o[2], 0}, q) + center);
        }
    }

    ContainmentType XM_CALLCONV Contains(FXMVECTOR Point) const noexcept
    {
        // The inverse rotation takes the point into box space, where the box is axis-aligned and
        // the same comparison as in BoundingBox applies.
        const XMVECTOR local = XMVector3InverseRotate(Point - XMLoadFloat3(&Center), XMLoadFloat4(&Orientation));
        return XMVector3LessOrEqual(XMVectorAbs(local), XMLoadFloat3(&Extents)) ? CONTAINS : DISJOINT;
    }

    ContainmentType XM_CALLCONV ContainedBy(FXMVECTOR Plane0, FXMVECTOR Plane1, FXMVECTOR Plane2, GXMVECTOR Plane3,
                                            HXMVECTOR Plane4, HXMVECTOR Plane5) const noexcept
    {
        const XMVECTOR center = XMLoadFloat3(&Center), extents = XMLoadFloat3(&Extents);
        // The rows of this matrix are the box's axes in world space, built once and shared by the
        // six plane tests.
        const XMMATRIX axes = XMMatrixRotationQuaternion(XMLoadFloat4(&Orientation));
        const Internal::PlaneSide sides[6] = {Internal::OrientedBoxPlaneSide(center, extents, axes, Plane0),
                                              Internal::OrientedBoxPlaneSide(center, extents, axes, Plane1),
                                              Internal::OrientedBoxPlaneSide(center, extents, axes, Plane2),
                                              Internal::OrientedBoxPlaneSide(center, extents, axes, Plane3),
                                              Internal::OrientedBoxPlaneSide(center, extents, axes, Plane4),
                                              Internal::OrientedBoxPlaneSide(center, extents, axes, Plane5)};
        return Internal::Combine(sides, 6);
    }

    static void CreateFromBoundingBox(BoundingOrientedBox& Out, const BoundingBox& box) noexcept
    {
        Out.Center = box.Center;
        Out.Extents = box.Extents;
        Out.Orientation = XMFLOAT4(0, 0, 0, 1.0f);
    }
};

inline void BoundingSphere::CreateFromBoundingBox(BoundingSphere& Out, const BoundingOrientedBox& box) noexcept
{
    // Orientation is not needed: turning a box about its centre leaves the distance to its corners
    // unchanged, so the result equals that of an unturned box.
    Out.Center = box.Center;
    Out.Radius = XMVector3Length(XMLoadFloat3(&box.Extents))[0];
}

// ---------------------------------------------------------------------------
// BoundingFrustum
// ---------------------------------------------------------------------------
struct BoundingFrustum {
    static constexpr size_t CORNER_COUNT = 8;

    XMFLOAT3 Origin;      // apex
    XMFLOAT4 Orientation; // unit quaternion from frustum space to world space
    // A slope times the depth z gives the side's position there: RightSlope 0.5 puts the right
    // side at x = 5 when z = 10.
    float RightSlope;     // x/z of the right side
    float LeftSlope;      // x/z of the left side
    float TopSlope;       // y/z of the top side
    float BottomSlope;    // y/z of the bottom side
    float Near;           // distance of the near plane along local +Z
    float Far;            // distance of the far plane along local +Z

    BoundingFrustum() noexcept
        : Origin(0, 0, 0)
        , Orientation(0, 0, 0, 1.0f)
        , RightSlope(1.0f)
        , LeftSlope(-1.0f)
        , TopSlope(1.0f)
        , BottomSlope(-1.0f)
        , Near(0.0f)
        , Far(1.0f)
    {}
    constexpr BoundingFrustum(const XMFLOAT3& origin, const XMFLOAT4& orientation, float rightSlope, float leftSlope,
                              float topSlope, float bottomSlope, float nearPlane, float farPlane) noexcept
        : Origin(origin)
        , Orientation(orientation)
        , RightSlope(rightSlope)
        , LeftSlope(leftSlope)
        , TopSlope(topSlope)
        , BottomSlope(bottomSlope)
        , Near(nearPlane)
        , Far(farPlane)
    {}
    explicit BoundingFrustum(CXMMATRIX Projection, bool rhcoords = false) noexcept
    {
        CreateFromMatrix(*this, Projection, rhcoords);
    }

    // Origin transformed as a point, orientation turned by M's rotation, near
    // and far scaled by M's largest axis scale; slopes unchanged.
    void XM_CALLCONV Transform(BoundingFrustum& Out, FXMMATRIX M) const noexcept
    {
        // Near and Far can take only one factor while the slopes stay fixed. A uniform scale
        // leaves x/z and y/z as they are; otherwise the largest axis scale decides.
        const float scaleSq =
            XMMax(XMVector3LengthSq(M.r[0])[0], XMMax(XMVector3LengthSq(M.r[1])[0], XMVector3LengthSq(M.r[2])[0]));
        const float scale = std::sqrt(scaleSq);
        const XMMATRIX rotation(XMVector3Normalize(M.r[0]), XMVector3Normalize(M.r[1]), XMVector3Normalize(M.r[2]),
                                g_XMIdentityR3.v);
        const XMVECTOR q = XMQuaternionMultiply(XMLoadFloat4(&Orientation), XMQuaternionRotationMatrix(rotation));
        const XMVECTOR origin = XMVector3Transform(XMLoadFloat3(&Origin), M);
        // Carries the slopes over before the other fields are replaced. origin and q were computed
        // first, so Out may be this frustum.
        Out = *this;
        XMStoreFloat3(&Out.Origin, origin);
        XMStoreFloat4(&Out.Orientation, q);
        Out.Near = Near * scale;
        Out.Far = Far * scale;
    }
    void XM_CALLCONV Transform(BoundingFrustum& Out, float Scale, FXMVECTOR Rotation,
                               FXMVECTOR Translation) const noexcept
    {
        const XMVECTOR origin = XMVector3Rotate(XMLoadFloat3(&Origin) * Scale, Rotation) + Translation;
        const XMVECTOR q = XMQuaternionMultiply(XMLoadFloat4(&Orientation), Rotation);
        Out = *this;
        XMStoreFloat3(&Out.Origin, origin);
        XMStoreFloat4(&Out.Orientation, q);
        Out.Near = Near * Scale;
        Out.Far = Far * Scale;
    }

    // Near face (left-top, right-top, right-bottom, left-bottom), then the far
    // face in the same order, in world space.
    void GetCorners(XMFLOAT3* Corners) const noexcept
    {
        const XMVECTOR q = XMLoadFloat4(&Orientation);
        const XMVECTOR origin = XMLoadFloat3(&Origin);
        // The same four slope pairs serve both faces, since each is multiplied by the face's
        // depth. Example: slopes of ±1 with Near 1 and Far 10 put the near corners at ±1 and the
        // far ones at ±10. With Near 0 the four near corners coincide with the apex.
        const float xs[4] = {LeftSlope, RightSlope, RightSlope, LeftSlope};
        const float ys[4] = {TopSlope, TopSlope, BottomSlope, BottomSlope};
        for (int face = 0; face < 2; ++face) {
            const float z = face == 0 ? Near : Far;
            for (int i = 0; i < 4; ++i) {
                const XMVECTOR local{xs[i] * z, ys[i] * z, z, 0};
                XMStoreFloat3(&Corners[face * 4 + i], XMVector3Rotate(local, q) + origin);
            }
        }
    }

    // The six bounding planes in world space, normalised, normals outward.
    void GetPlanes(XMVECTOR* NearPlane, XMVECTOR* FarPlane, XMVECTOR* RightPlane, XMVECTOR* LeftPlane,
                   XMVECTOR* TopPlane, XMVECTOR* BottomPlane) const noexcept
    {
        // All six planes are computed whatever is asked for; a null pointer just skips storing
        // that one.
        XMVECTOR planes[6];
        WorldPlanes(planes);
        if (NearPlane)
            *NearPlane = planes[0];
        if (FarPlane)
            *FarPlane = planes[1];
        if (RightPlane)
            *RightPlane = planes[2];
        if (LeftPlane)
            *LeftPlane = planes[3];
        if (TopPlane)
            *TopPlane = planes[4];
        if (BottomPlane)
            *BottomPlane = planes[5];
    }

    ContainmentType XM_CALLCONV Contains(FXMVECTOR Point) const noexcept
    {
        XMVECTOR planes[6];
        WorldPlanes(planes);
        // The normals point outward, so one positive distance is enough to reject the point. A
        // point exactly on a plane counts as inside.
        for (const XMVECTOR& plane : planes)
            if (XMPlaneDotCoord(plane, Point)[0] > 0.0f)
                return DISJOINT;
        return CONTAINS;
    }
    ContainmentType Contains(const BoundingSphere& sh) const noexcept
    {
        XMVECTOR p[6];
        // The sphere test compares distances with its Radius, so it depends on WorldPlanes
        // returning unit normals.
        WorldPlanes(p);
        return sh.ContainedBy(p[0], p[1], p[2], p[3], p[4], p[5]);
    }
    // Plane test: DISJOINT when the box is wholly outside one plane, CONTAINS
    // when it is inside all six, otherwise INTERSECTS. Boxes near a corner of
    // the frustum but outside it can report INTERSECTS (conservative).
    ContainmentType Contains(const BoundingBox& box) const noexcept
    {
        XMVECTOR planes[6];
        WorldPlanes(planes);
        const XMVECTOR center = XMLoadFloat3(&box.Center), extents = XMLoadFloat3(&box.Extents);
        // Decides like Internal::Combine, but evaluates one plane at a time, so an early miss
        // saves the remaining ones.
        bool allInside = true;
        for (const XMVECTOR& plane : planes) {
            const Internal::PlaneSide side = Internal::BoxPlaneSide(center, extents, plane);
            if (side.outside)
                return DISJOINT;
            allInside = allInside && side.inside;
        }
        return allInside ? CONTAINS : INTERSECTS;
    }
    ContainmentType Contains(const BoundingOrientedBox& box) const noexcept
    {
        XMVECTOR p[6];
        WorldPlanes(p);
        return box.ContainedBy(p[0], p[1], p[2], p[3], p[4], p[5]);
    }

    // Conservative plane tests (see Contains).
    bool Intersects(const BoundingSphere& sh) const noexcept { return Contains(sh) != DISJOINT; }
    bool Intersects(const BoundingBox& box) const noexcept { return Contains(box) != DISJOINT; }
    bool Intersects(const BoundingOrientedBox& box) const noexcept { return Contains(box) != DISJOINT; }

    // Slopes and near/far of a projection matrix: the clip-space points
    // (±1, 0, 1, 1) and (0, ±1, 1, 1) on the far plane and (0, 0, 0, 1),
    // (0, 0, 1, 1) are taken back through the inverse projection. Origin 0,
    // identity orientation. rhcoords swaps near and far for right-handed
    // projections.
    static void XM_CALLCONV CreateFromMatrix(BoundingFrustum& Out, FXMMATRIX Projection, bool rhcoords = false) noexcept
    {
        // Done in double precision: the far point's w is a difference of two
        // nearly equal terms, which in single precision loses about four
        // digits of the far distance.
        double m[4][4], inv[4][4];
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                m[row][col] = Projection.r[row][col];
        Internal::InvertDouble(m, inv);
        // Multiplies a clip-space row vector by the inverse. The result stays homogeneous;
        // dividing by w is left to the code that needs it.
        auto unproject = [&inv](double x, double y, double z, double w, double out[4]) {
            for (int col = 0; col < 4; ++col)
                out[col] = x * inv[0][col] + y * inv[1][col] + z * inv[2][col] + w * inv[3][col];
        };
        double right[4], left[4], top[4], bottom[4], nearPoint[4], farPoint[4];
        unproject(1, 0, 1, 1, right);
        unproject(-1, 0, 1, 1, left);
        unproject(0, 1, 1, 1, top);
        unproject(0, -1, 1, 1, bottom);
        unproject(0, 0, 0, 1, nearPoint);
        unproject(0, 0, 1, 1, farPoint);

        Out.Origin = XMFLOAT3(0, 0, 0);
        Out.Orientation = XMFLOAT4(0, 0, 0, 1.0f);
        // w cancels out in x/z and y/z, so the slopes need no divide by it, unlike the depths
        // below. Example: a symmetric perspective projection with a 90 degree field of view and
        // aspect ratio 1 gives right and top slopes of 1, left and bottom slopes of −1.
        Out.RightSlope = float(right[0] / right[2]);
        Out.LeftSlope = float(left[0] / left[2]);
        Out.TopSlope = float(top[1] / top[2]);
        Out.BottomSlope = float(bottom[1] / bottom[2]);
        const float nearZ = float(nearPoint[2] / nearPoint[3]);
        const float farZ = float(farPoint[2] / farPoint[3]);
        // A right-handed projection looks down −Z, so its depths come out negative. Example:
        // planes at 1 and 100 give nearZ = −1 and farZ = −100; swapped, Near = −100 and Far = −1,
        // which keeps Near below Far as WorldPlanes needs.
        Out.Near = rhcoords ? farZ : nearZ;
        Out.Far = rhcoords ? nearZ : farZ;
    }

private:
    // Near, far, right, left, top, bottom. The local planes are
    // (0,0,−1,Near), (0,0,1,−Far), (1,0,−R,0), (−1,0,L,0), (0,1,−T,0), (0,−1,B,0);
    // their normals are turned by the orientation, the planes moved to the
    // origin and normalised.
    void WorldPlanes(XMVECTOR planes[6]) const noexcept
    {
        // The rows of R are the frustum's local X, Y and Z axes in world space.
        const XMMATRIX R = XMMatrixRotationQuaternion(XMLoadFloat4(&Orientation));
        const XMVECTOR origin = XMLoadFloat3(&Origin);
        // A local normal (a, b, c) turns into a·R0 + b·R1 + c·R2.
        const XMVECTOR normals[6] = {-R.r[2],
                                     R.r[2],
                                     R.r[0] - RightSlope * R.r[2],
                                     LeftSlope * R.r[2] - R.r[0],
                                     R.r[1] - TopSlope * R.r[2],
                                     BottomSlope * R.r[2] - R.r[1]};
        // The four side planes pass through the apex, so their distance is 0 until the origin is
        // taken into account.
        const float distances[6] = {Near, -Far, 0.0f, 0.0f, 0.0f, 0.0f};
        for (int i = 0; i < 6; ++i) {
            const XMVECTOR n = normals[i];
            // Moving a plane by the origin subtracts the dot product of normal and origin from its
            // distance. Example: no rotation, origin (0, 0, 5) and Near 1 give the near plane d =
            // 1 − (−5) = 6, so −z + 6 > 0 marks points with z below 6 as outside.
            const float d = distances[i] - (n[0] * origin[0] + n[1] * origin[1] + n[2] * origin[2]);
            // Side normals are longer than 1, namely √(1 + slope²); for slope 1 that is about
            // 1.414. Normal and d are scaled by the same factor, which leaves the plane in place
            // and turns its dot product with a point into a true distance.
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            const float inv = length > 0.0f ? 1.0f / length : 0.0f;
            planes[i] = XMVECTOR{n[0], n[1], n[2], d} * inv;
        }
    }
};

} // namespace DirectX
