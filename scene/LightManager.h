#pragma once
// Keeps one GPU light record per registered light, in three dense arrays by kind, and
// rewrites them for the camera's view once per frame.

#include "scene/LightRecords.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class SceneNode;
class LightNode;

class LightManager {
public:
    // Registers every LightNode of the subtree (pre-order). A light already registered is ignored.
    void AddLight(const std::shared_ptr<SceneNode>& node);
    // Unregisters every LightNode of the subtree; records after a removed one move down.
    void RemoveLight(const std::shared_ptr<SceneNode>& node);
    // Recomputes every record from the lights' current ToRoot and properties for the view.
    void Update(DirectX::FXMMATRIX view);

    const std::vector<DirectionalLightRecord>& GetDirectionalLights() const { return directionalLights; }
    const std::vector<PointLightRecord>& GetPointLights() const { return pointLights; }
    const std::vector<SpotLightRecord>& GetSpotLights() const { return spotLights; }
    bool Contains(const std::shared_ptr<LightNode>& light) const { return lights.count(light) != 0; }
    // The light's position in the array of its kind; -1 when it has no record.
    int64_t IndexOf(const std::shared_ptr<LightNode>& light) const;

private:
    void Register(const std::shared_ptr<LightNode>& light);
    void Unregister(const std::shared_ptr<LightNode>& light);

    std::unordered_set<std::shared_ptr<LightNode>> lights;
    // The kind is the light's type when it was registered: a later edit of the type cannot
    // make removal or Update touch another kind's array.
    struct Slot {
        LightType kind;
        uint32_t index;
    };
    std::unordered_map<std::shared_ptr<LightNode>, Slot> indices;
    std::vector<DirectionalLightRecord> directionalLights;
    std::vector<PointLightRecord> pointLights;
    std::vector<SpotLightRecord> spotLights;
};
