#pragma once
// Main-pass visitors: they draw the meshes of the non-instanced nodes they meet with the lit
// effects, one draw per mesh, in the order Accept reaches them. SceneVisitor draws MeshNodes
// with the EffectPSO, SceneVisitorAnim AnimatedMeshNodes with the EffectAnimPSO. Each draws
// only the meshes whose transparency matches its pass.

#include "scene/IVisitor.h"

#include <memory>

class BasicCameraNode;
class CommandList;
class EffectAnimPSO;
class EffectPSO;
class Texture;

class SceneVisitor : public IVisitor {
public:
    // Writes the camera's view and projection into the effect and sets its pass: a transparent
    // pass draws with the effect's blending pipeline.
    SceneVisitor(CommandList* commandList, std::shared_ptr<BasicCameraNode> camera, EffectPSO* effect,
                 bool transparentPass, std::shared_ptr<Texture> shadowMap);
    void Visit(std::shared_ptr<SceneNode> node) override;

private:
    CommandList* commandList;
    std::shared_ptr<BasicCameraNode> camera;
    EffectPSO* effect;
    bool transparentPass;
    std::shared_ptr<Texture> shadowMap;
};

class SceneVisitorAnim : public IVisitor {
public:
    SceneVisitorAnim(CommandList* commandList, std::shared_ptr<BasicCameraNode> camera, EffectAnimPSO* effect,
                     bool transparentPass, std::shared_ptr<Texture> shadowMap);
    void Visit(std::shared_ptr<SceneNode> node) override;

private:
    CommandList* commandList;
    std::shared_ptr<BasicCameraNode> camera;
    EffectAnimPSO* effect;
    bool transparentPass;
    std::shared_ptr<Texture> shadowMap;
};
