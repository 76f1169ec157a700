#pragma once
// An actor's placement in the world: one row-major matrix (row vectors, translation in row 3)
// and a version that every writer increments, so that scene nodes can tell when to copy it.

#include "actors/ActorComponent.h"

#include <DirectXMath.h>

#include <cstdint>

class TransformComponent : public ActorComponent {
public:
    static constexpr const char* sk_Name = "TransformComponent";

    void RegisterEventTypes() override {}
    // Reads Position, YawPitchRoll (degrees) and Scale; absent elements keep the current
    // position and rotation, the scale falls back to (1, 1, 1).
    bool Init(pugi::xml_node element) override;
    const std::string& GetName() const override;

    const DirectX::XMFLOAT4X4& GetWorld() const { return world; }
    // Direct access for writers that change the matrix in place; call IncrementVersion after.
    DirectX::XMFLOAT4X4& GetWorldForWriting() { return world; }
    // Replaces the matrix and increments the version.
    void SetWorld(const DirectX::XMFLOAT4X4& matrix);
    void IncrementVersion() { ++version; }
    uint32_t GetVersion() const { return version; }

    DirectX::XMFLOAT3 GetPosition() const;
    // (yaw, pitch, roll) in radians read from the matrix's raw rows.
    DirectX::XMFLOAT3 GetYawPitchRoll() const;

private:
    DirectX::XMFLOAT4X4 world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint32_t version = 0;
};

// world = S · R · T for a scale, (yaw, pitch, roll) in radians and a position.
DirectX::XMFLOAT4X4 ComposeTransform(const DirectX::XMFLOAT3& scale, const DirectX::XMFLOAT3& yawPitchRoll,
                                     const DirectX::XMFLOAT3& position);
// (yaw, pitch, roll) in radians read from a matrix's raw rows: for an unscaled matrix, the
// angles ComposeTransform took.
DirectX::XMFLOAT3 YawPitchRollOf(const DirectX::XMFLOAT4X4& matrix);
// The rotation quaternion of (yaw, pitch, roll) in radians: roll about Z, then pitch about X,
// then yaw about Y.
DirectX::XMFLOAT4 QuaternionFromYawPitchRoll(const DirectX::XMFLOAT3& yawPitchRoll);
