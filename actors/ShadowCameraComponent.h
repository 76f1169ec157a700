#pragma once
// The light camera that renders the shadow map: a ShadowCameraNode under the base node that
// fits itself around group 0 of the human view's scene, with the shadow map's size and depth
// bias settings from XML.

#include "actors/BaseSceneNodeComponent.h"
#include "scene/ShadowCameraNode.h"

class ShadowCameraComponent : public BaseSceneNodeComponent {
public:
    static constexpr const char* sk_Name = "ShadowCameraComponent";

    const std::string& GetName() const override;

    // The shadow camera's own operation, after those of every scene-node component.
    virtual const std::shared_ptr<ShadowCameraNode>& GetShadowCameraNode() const { return shadowCameraNode; }
    const ShadowProps& GetShadowProps() const { return shadowProps; }

protected:
    // Reads ShadowMapSize, DepthBias, DepthBiasClamp and SlopeScaledDepthBias. False (with a
    // message on stderr) when the logic has no human view with a scene: the node has nothing
    // to fit itself around.
    bool InitNode(pugi::xml_node element) override;
    void AttachNode() override;
    // Marks the node CameraChanged in a tick that moved it.
    void UpdateNode(const GameTimerDelta& timing) override;

private:
    std::shared_ptr<ShadowCameraNode> shadowCameraNode;
    ShadowProps shadowProps;
};
