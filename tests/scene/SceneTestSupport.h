/*
 * Builds matrices and compares results for the scene tests. Store and Translation turn SIMD
 * matrices into plain structs that can be kept in case tables and passed by address, and the two
 * comparisons return an AssertionResult, so a failed EXPECT_TRUE prints the values that differ.
 * BoxNode lets a test set a node's own box and runs the bounds update that has to follow.
 */
#pragma once
// Helpers for the scene tests: matrix and box comparisons and a node with a chosen local box.

#include "scene/SceneNode.h"

#include <DirectXCollision.h>
#include <DirectXMath.h>
#include <gtest/gtest.h>

#include <string>

namespace scenetest {

inline DirectX::XMFLOAT4X4 Store(DirectX::FXMMATRIX m)
{
    DirectX::XMFLOAT4X4 out;
    DirectX::XMStoreFloat4x4(&out, m);
    return out;
}

inline DirectX::XMFLOAT4X4 Translation(float x, float y, float z)
{
    return Store(DirectX::XMMatrixTranslation(x, y, z));
}

// The tolerance is absolute and applies to each element. The first element outside it ends the
// search, so the message names just one, by row and column from 0.
inline ::testing::AssertionResult MatrixNear(const DirectX::XMFLOAT4X4& actual, const DirectX::XMFLOAT4X4& expected,
                                             float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::abs(actual.m[r][c] - expected.m[r][c]) > tolerance)
                return ::testing::AssertionFailure() << "element [" << r << "][" << c << "] is " << actual.m[r][c]
                                                     << ", expected " << expected.m[r][c];
    return ::testing::AssertionSuccess();
}

// Extents are half-sizes, as BoundingBox stores them: a box from -0.1 to 0.1 has extent 0.1. A
// failure prints both boxes in full, since one wrong bound shifts centre and extent together.
inline ::testing::AssertionResult BoxNear(const DirectX::BoundingBox& box, DirectX::XMFLOAT3 centre,
                                          DirectX::XMFLOAT3 extents, float tolerance = 1e-5f)
{
    const float actual[6] = {box.Center.x, box.Center.y, box.Center.z, box.Extents.x, box.Extents.y, box.Extents.z};
    const float expected[6] = {centre.x, centre.y, centre.z, extents.x, extents.y, extents.z};
    for (int i = 0; i < 6; ++i)
        if (std::abs(actual[i] - expected[i]) > tolerance)
            return ::testing::AssertionFailure()
                   << "box centre (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ") extents ("
                   << actual[3] << ", " << actual[4] << ", " << actual[5] << "), expected centre (" << expected[0]
                   << ", " << expected[1] << ", " << expected[2] << ") extents (" << expected[3] << ", " << expected[4]
                   << ", " << expected[5] << ")";
    return ::testing::AssertionSuccess();
}

// A plain node whose local box is given (as mesh nodes get theirs from their meshes).
class BoxNode : public SceneNode {
public:
    BoxNode(std::string name, const DirectX::BoundingBox& box,
            DirectX::FXMMATRIX toParent = DirectX::XMMatrixIdentity())
        : SceneNode(std::move(name), toParent)
    {
        Reshape(box);
    }
    // The local box has to be set first, because the merged bounds are computed from it. Without
    // the second call the node would keep merged bounds made from the old box.
    void Reshape(const DirectX::BoundingBox& box)
    {
        SetLocalBounds(box);
        UpdateMergedBounds();
    }
};

} // namespace scenetest
