#pragma once
// Camera nodes: CameraNode keeps a projection; BasicCameraNode is the perspective camera of
// the main pass with its root-space frustum; ShadowCameraNode is the orthographic light
// camera that fits itself around a target's merged bounds.

#include "scene/SceneNode.h"

class CameraNode : public SceneNode {
public:
    CameraNode(std::string name, DirectX::FXMMATRIX toParent);

    const DirectX::XMFLOAT4X4& GetProjection() const { return projection; }

protected:
    DirectX::XMFLOAT4X4 projection;
};

class BasicCameraNode : public CameraNode {
public:
    BasicCameraNode(std::string name, DirectX::FXMMATRIX toParent, float fieldOfView, float aspect, float nearZ,
                    float farZ);

    // Stores the projection and derives the frustum (placed by toRoot), field of view and aspect from it.
    void SetProjection(DirectX::FXMMATRIX toRoot, DirectX::CXMMATRIX projectionMatrix);
    void SetFov(float angle);
    void SetNear(float distance);
    void SetFar(float distance);

    // Takes the aspect of the application window; recurses only when it changed.
    int32_t OnRestore() override;
    int32_t OnUpdate() override;

    const DirectX::BoundingFrustum& GetFrustum() const { return frustum; }
    float GetFov() const { return fieldOfView; }
    float GetAspect() const { return aspect; }

private:
    DirectX::XMMATRIX Perspective() const;

    DirectX::BoundingFrustum frustum;
    float fieldOfView;
    float aspect;
};
