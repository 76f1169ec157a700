#pragma once
// Shadow-map visitors: they draw every mesh of the non-instanced nodes they meet into the
// shadow map, transparent ones included. ShadowSceneVisitor draws MeshNodes with the
// EffectShadowPSO, ShadowSceneAnimVisitor AnimatedMeshNodes with the EffectShadowAnimPSO.

#include "scene/IVisitor.h"

#include <memory>

class CommandList;
class EffectShadowAnimPSO;
class EffectShadowPSO;
class ShadowCameraNode;

class ShadowSceneVisitor : public IVisitor {
public:
    // Writes the shadow camera's view and projection into the effect.
    ShadowSceneVisitor(CommandList* commandList, std::shared_ptr<ShadowCameraNode> shadowCamera,
                       EffectShadowPSO* effect);
    void Visit(std::shared_ptr<SceneNode> node) override;

private:
    CommandList* commandList;
    std::shared_ptr<ShadowCameraNode> shadowCamera;
    EffectShadowPSO* effect;
};

class ShadowSceneAnimVisitor : public IVisitor {
public:
    ShadowSceneAnimVisitor(CommandList* commandList, std::shared_ptr<ShadowCameraNode> shadowCamera,
                           EffectShadowAnimPSO* effect);
    void Visit(std::shared_ptr<SceneNode> node) override;

private:
    CommandList* commandList;
    std::shared_ptr<ShadowCameraNode> shadowCamera;
    EffectShadowAnimPSO* effect;
};
