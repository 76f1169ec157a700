#pragma once
// The actor's light: a LightNode under the base node holding the light's kind, colour,
// attenuation, range, spot angle and ambient colour read from the Light element.

#include "actors/BaseSceneNodeComponent.h"

class LightNode;

class LightComponent : public BaseSceneNodeComponent {
public:
    static constexpr const char* sk_Name = "LightComponent";

    const std::string& GetName() const override;

    // The light's own operation, after those of every scene-node component.
    virtual const std::shared_ptr<LightNode>& GetLightNode() const { return lightNode; }

protected:
    // False without a Light element.
    bool InitNode(pugi::xml_node element) override;
    void AttachNode() override;
    // Marks the light node LightChanged in a tick that moved it.
    void UpdateNode(const GameTimerDelta& timing) override;

private:
    std::shared_ptr<LightNode> lightNode;
};
