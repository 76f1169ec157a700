#pragma once
// The light camera that renders the shadow map: an orthographic box along the node's +Z
// around its target's merged bounding sphere.

#include "scene/CameraNode.h"

#include <cstddef>

struct ShadowProps {
    int32_t width = 2048;
    int32_t height = 2048;
    int32_t depthBias = 100000;
    float depthBiasClamp = 0.1f;
    float slopeScaledDepthBias = 1.0f;
};
static_assert(sizeof(ShadowProps) == 20);

class ShadowCameraNode : public CameraNode {
public:
    ShadowCameraNode(std::string name, DirectX::FXMMATRIX toParent, std::weak_ptr<SceneNode> target,
                     const ShadowProps& properties);

    // Fits the projection, ShadowTransform and LightBounds around the target. Without a live
    // target, or with a target whose merged sphere has no positive finite radius, the previous
    // fit is kept.
    void UpdateShadowCamera();
    int32_t OnUpdate() override;

    const DirectX::XMFLOAT4X4& GetShadowTransform() const { return ShadowTransform; }
    const DirectX::BoundingOrientedBox& GetLightBounds() const { return LightBounds; }
    ShadowProps& GetShadowProps() { return shadowProps; }
    const ShadowProps& GetShadowProps() const { return shadowProps; }
    std::shared_ptr<SceneNode> GetTarget() const { return target.lock(); }

private:
    DirectX::BoundingOrientedBox LightBounds;
    DirectX::XMFLOAT4X4 ShadowTransform;
    std::weak_ptr<SceneNode> target;
    ShadowProps shadowProps;
};
