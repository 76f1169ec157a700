#pragma once
// The actor's perspective camera: a BasicCameraNode under the base node, with the field of
// view, near and far planes from XML and the window's aspect from the application options.

#include "actors/BaseSceneNodeComponent.h"
#include "actors/XmlValueReaders.h"

class BasicCameraNode;

class CameraComponent : public BaseSceneNodeComponent {
public:
    static constexpr const char* sk_Name = "CameraComponent";

    const std::string& GetName() const override;

    // The camera's own operations, after those of every scene-node component.
    virtual const std::shared_ptr<BasicCameraNode>& GetCameraNode() const { return cameraNode; }
    // Vertical field of view: in radians once InitNode has run, 90 (degrees) before.
    virtual float GetFov() const { return fov; }
    virtual void SetFov(float radians);
    virtual float GetNear() const { return nearPlane; }
    virtual void SetNear(float distance);
    virtual float GetFar() const { return farPlane; }
    virtual void SetFar(float distance);

protected:
    // Fov (degrees; absent keeps the current value), Near, Far; always true.
    bool InitNode(pugi::xml_node element) override;
    void AttachNode() override;
    // Marks the camera node CameraChanged in a tick that moved it.
    void UpdateNode(const GameTimerDelta& timing) override;

private:
    std::shared_ptr<BasicCameraNode> cameraNode;
    float fov = 90.0f;         // degrees until InitNode stores radians
    bool fovInRadians = false; // InitNode has converted fov
    float nearPlane = 0.1f;
    float farPlane = 100.0f;
    float aspect = 1.0f;
};
