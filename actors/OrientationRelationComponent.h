#pragma once
// Turns its actor so that its local Y axis points away from a related actor (found by name),
// keeping the X and Z axes perpendicular from tick to tick; with a moving particle and an
// EnemyComponent on the same actor, the axes follow the direction of motion.

#include "actors/ActorComponent.h"

#include <DirectXMath.h>

class OrientationRelationComponent : public ActorComponent {
public:
    static constexpr const char* sk_Name = "OrientationRelationComponent";

    void RegisterEventTypes() override {}
    // RelateTo (text) and AtSpeed (float); always true. Does not restart the first update.
    bool Init(pugi::xml_node element) override;
    void Update(const GameTimerDelta& timing) override;
    const std::string& GetName() const override;

    virtual const std::string& GetRelateTo() const { return relateTo; }
    virtual std::weak_ptr<Actor> GetRelatedActor() const;
    virtual DirectX::XMFLOAT4& GetAxisZ() { return axisZ; }
    virtual DirectX::XMFLOAT4& GetAxisY() { return axisY; }
    virtual DirectX::XMFLOAT4& GetAxisX() { return axisX; }
    virtual DirectX::XMFLOAT4 GetAxisZCopy() const { return axisZ; }
    virtual DirectX::XMFLOAT4 GetAxisYCopy() const { return axisY; }
    virtual DirectX::XMFLOAT4 GetAxisXCopy() const { return axisX; }
    // Rows axisX, axisY, axisZ, (0, 0, 0, 1).
    virtual DirectX::XMMATRIX GetAxesMatrix() const;
    virtual DirectX::XMFLOAT4X4 GetAxesMatrix4x4() const;
    // Turns axisX and axisZ about the normalised axisY by the angle in degrees.
    virtual void RotateAboutAxisY(float degrees);

    float GetAtSpeed() const { return atSpeed; }

private:
    std::string relateTo = "NoRelation";
    DirectX::XMFLOAT4 axisZ{0.0f, 0.0f, 0.0f, 0.0f};
    DirectX::XMFLOAT4 axisX{0.0f, 0.0f, 0.0f, 0.0f};
    DirectX::XMFLOAT4 axisY{0.0f, 0.0f, 0.0f, 0.0f};
    float atSpeed = 0.1f;
    bool firstUpdate = true;
};
