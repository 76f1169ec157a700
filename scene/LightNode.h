#pragma once
// A light in the scene: its properties and, for spot lights, its GPU record.

#include "scene/LightRecords.h"
#include "scene/SceneNode.h"

class LightNode : public SceneNode {
public:
    LightNode(std::string name, DirectX::FXMMATRIX toParent, const LightProps& properties);

    SpotLightRecord GetSpotLightRecord(DirectX::FXMMATRIX view) const;

    // The debug menus edit the fields in place.
    LightProps& GetLightProps() { return lightProps; }
    const LightProps& GetLightProps() const { return lightProps; }

private:
    LightProps lightProps;
};
