#pragma once
// "Nodes Menu": the running view's scene graph as a tree, with every node's transforms,
// bounds and, by kind, its light, shadow-camera and mesh properties down to the GPU description
// of each material texture. It only shows: nothing is written back to the scene.

#include "ui/BaseUI.h"

#include <d3d12.h>

#include <string>

class SceneNode;
class Texture;

class NodeMenuUI : public BaseUI {
public:
    using BaseUI::BaseUI;

    void OnRender(const GameTimerDelta& timing, std::shared_ptr<CommandList> commandList) override;
    int32_t GetZOrder() const override { return 2; }

    // The node's entry: its label and, when open, its properties and children.
    void ShowNode(const std::shared_ptr<SceneNode>& node);

    // Label of a node's entry: its name followed by the suffixes of its kinds.
    static std::string NodeLabel(const SceneNode& node);
    // Entry name of a material texture slot.
    static const char* SlotName(int32_t slot);
    // Name of a format as the menu shows it ("R8G8B8A8_UNORM"), "unknown" for others.
    static const char* FormatName(DXGI_FORMAT format);
    // Name of a resource dimension ("texture2D"), "unknown" for others.
    static const char* DimensionName(D3D12_RESOURCE_DIMENSION dimension);
    // What the menu shows of a texture: its resource's description, all zero without one.
    static D3D12_RESOURCE_DESC TextureDescription(const Texture& texture);
};
