#pragma once
// The transparent meshes of a frame, drawn after the opaque ones so that they blend over what is
// behind them: each non-instanced node that holds a transparent mesh and each visible member of
// an instanced group with transparent meshes is one item; items are sorted back to front by the
// distance of their bounds' centre from the camera and drawn blended (depth tested, not written),
// each through the lit effect of its kind.

#include "render/InstancedDraws.h"

#include <memory>
#include <vector>

class BasicCameraNode;
class CommandList;
class EffectAnimInstancedPSO;
class EffectAnimPSO;
class EffectInstancedPSO;
class EffectPSO;
class Scene;
class SceneNode;
class Texture;
struct GameTimerDelta;

// One thing the transparent pass draws.
struct TransparentItem {
    enum class Kind {
        Static,
        Skinned,
        InstancedStatic,
        InstancedSkinned,
    };
    Kind kind = Kind::Static;
    float distance = 0.0f; // of the bounds' centre from the camera
    std::shared_ptr<SceneNode> node;
    InstanceGroupDraw instance; // the member alone, for the instanced kinds
};

// The items under the group node and in the scene's instancing registries (after this frame's
// cull), farthest first; items at the same distance keep the order in which they were found.
std::vector<TransparentItem> PlanTransparentItems(Scene& scene, SceneNode& group, const BasicCameraNode& camera);

struct LitEffects {
    EffectPSO& staticEffect;
    EffectAnimPSO& skinnedEffect;
    EffectInstancedPSO& instancedEffect;
    EffectAnimInstancedPSO& instancedSkinnedEffect;
};

// Draws the items in order with the effects' blending pipelines; the effects are set up for the
// frame already (lights, fog, instancing sources).
void DrawTransparentItems(const std::vector<TransparentItem>& items, const LitEffects& effects,
                          const std::shared_ptr<BasicCameraNode>& camera, const std::shared_ptr<Texture>& shadowMap,
                          const GameTimerDelta& timing, CommandList& commandList);
