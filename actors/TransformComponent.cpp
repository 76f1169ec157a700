/*
 * Builds an actor's world matrix from scale, angles and position, and reads position and angles
 * back out of it. The matrix is the only stored state: Init takes its defaults from the current
 * matrix, lets the XML override them and composes a new one. Init and SetWorld also raise the
 * version, by which others notice the change.
 */
#include "actors/TransformComponent.h"

#include "actors/XmlValueReaders.h"

#include <algorithm>
#include <cmath>

using namespace DirectX;

XMFLOAT4 QuaternionFromYawPitchRoll(const XMFLOAT3& yawPitchRoll)
{
    XMFLOAT4 quaternion;
    // The library takes pitch, yaw, roll, while the vector holds yaw in x and pitch in y, hence
    // the swapped arguments.
    XMStoreFloat4(&quaternion, XMQuaternionRotationRollPitchYaw(yawPitchRoll.y, yawPitchRoll.x, yawPitchRoll.z));
    return quaternion;
}

XMFLOAT4X4 ComposeTransform(const XMFLOAT3& scale, const XMFLOAT3& yawPitchRoll, const XMFLOAT3& position)
{
    const XMFLOAT4 quaternion = QuaternionFromYawPitchRoll(yawPitchRoll);
    const XMMATRIX rotation = XMMatrixRotationQuaternion(XMLoadFloat4(&quaternion));
    XMFLOAT4X4 r;
    XMStoreFloat4x4(&r, rotation);
    const float scales[3] = {scale.x, scale.y, scale.z};
    XMFLOAT4X4 world;
    for (int row = 0; row < 3; ++row) {
        // Scaling whole rows applies the scale before the rotation. With scale (2, 1, 1) and a yaw
        // of 90 degrees, row 0 goes from (0, 0, -1) to (0, 0, -2).
        for (int column = 0; column < 3; ++column)
            world.m[row][column] = r.m[row][column] * scales[row];
        world.m[row][3] = 0.0f;
    }
    world.m[3][0] = position.x;
    world.m[3][1] = position.y;
    world.m[3][2] = position.z;
    world.m[3][3] = 1.0f;
    return world;
}

bool TransformComponent::Init(pugi::xml_node element)
{
    XMFLOAT3 position = GetPosition();
    ReadXmlVector(element.child("Position"), position);

    // A present element is in degrees; the default comes from the matrix, already in radians.
    XMFLOAT3 yawPitchRoll = GetYawPitchRoll();
    ReadXmlAngles(element.child("YawPitchRoll"), yawPitchRoll);

    XMFLOAT3 scale(1.0f, 1.0f, 1.0f);
    ReadXmlVector(element.child("Scale"), scale);

    // Stored only after all three elements are read, so a reader that throws leaves the matrix and
    // version as they were.
    world = ComposeTransform(scale, yawPitchRoll, position);
    ++version;
    return true;
}

const std::string& TransformComponent::GetName() const
{
    static const std::string name = sk_Name;
    return name;
}

void TransformComponent::SetWorld(const XMFLOAT4X4& matrix)
{
    world = matrix;
    ++version;
}

XMFLOAT3 TransformComponent::GetPosition() const
{
    return XMFLOAT3(world.m[3][0], world.m[3][1], world.m[3][2]);
}

XMFLOAT3 TransformComponent::GetYawPitchRoll() const
{
    return YawPitchRollOf(world);
}

XMFLOAT3 YawPitchRollOf(const XMFLOAT4X4& matrix)
{
    // Row 2 of an unscaled rotation is (cos pitch · sin yaw, -sin pitch, cos pitch · cos yaw), so
    // atan2 cancels the cosine of the pitch. An entry of -0.5 in the middle means a pitch of 30
    // degrees, about 0.524.
    const float yaw = std::atan2(matrix.m[2][0], matrix.m[2][2]);
    // A scaled matrix can push the entry past 1; asin would give NaN there.
    const float pitch = std::asin(std::clamp(-matrix.m[2][1], -1.0f, 1.0f));
    const float roll = std::atan2(matrix.m[0][1], matrix.m[1][1]);
    return XMFLOAT3(yaw, pitch, roll);
}
