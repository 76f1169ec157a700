/*
 * Keeps the light record arrays in step with a map from each light to its slot, meaning its kind
 * and its index in that kind's array. Adding and removing walk a subtree and hand each light found
 * to Register or Unregister, which change the set, the map and the arrays together. Update then
 * rewrites records in place through the slots, so positions change only on removal. Until the
 * first Update after a registration, a record holds view-space fields made with an identity view.
 */
#include "scene/LightManager.h"

#include "scene/LightNode.h"

using namespace DirectX;

namespace {
template <class Action>
void ForEachLight(const std::shared_ptr<SceneNode>& node, const Action& action)
{
    // A null node ends the walk, so both public calls accept null and do nothing.
    if (!node)
        return;
    if (auto light = std::dynamic_pointer_cast<LightNode>(node))
        action(light);
    for (const auto& child : node->GetChildren())
        ForEachLight(child, action);
}

template <class Record>
void EraseRecord(std::vector<Record>& records, uint32_t index)
{
    records.erase(records.begin() + index);
}
} // namespace

void LightManager::AddLight(const std::shared_ptr<SceneNode>& node)
{
    ForEachLight(node, [this](const std::shared_ptr<LightNode>& light) { Register(light); });
}

void LightManager::RemoveLight(const std::shared_ptr<SceneNode>& node)
{
    ForEachLight(node, [this](const std::shared_ptr<LightNode>& light) { Unregister(light); });
}

void LightManager::Register(const std::shared_ptr<LightNode>& light)
{
    // The set turns away a light met twice. This happens in normal use: Scene::RegisterNode hands
    // over a light with its whole subtree and then visits the children itself.
    if (!lights.insert(light).second)
        return;
    // No camera view is at hand here, so the view-space fields start out equal to the root-space
    // ones.
    const XMMATRIX identity = XMMatrixIdentity();
    const LightProps& properties = light->GetLightProps();
    switch (properties.type) {
    case LightType_Directional:
        // The index is read before the push, so the array's size is the position the new record
        // will take: with two records present, the new one gets index 2.
        indices[light] = {LightType_Directional, static_cast<uint32_t>(directionalLights.size())};
        directionalLights.push_back(MakeDirectionalLightRecord(light->GetToRoot(), properties, identity));
        break;
    case LightType_Point:
        indices[light] = {LightType_Point, static_cast<uint32_t>(pointLights.size())};
        pointLights.push_back(MakePointLightRecord(light->GetToRoot(), properties, identity));
        break;
    case LightType_Spot:
        indices[light] = {LightType_Spot, static_cast<uint32_t>(spotLights.size())};
        spotLights.push_back(light->GetSpotLightRecord(identity));
        break;
    // A light of another type stays in the set without a slot: Contains is true, IndexOf gives -1
    // and Update passes it over.
    default:
        break;
    }
}

void LightManager::Unregister(const std::shared_ptr<LightNode>& light)
{
    if (!lights.count(light))
        return;
    auto entry = indices.find(light);
    if (entry != indices.end()) {
        // A copy, because erasing the map entry below would leave a reference dangling while the
        // loop still needs the kind and index.
        const Slot removed = entry->second;
        switch (removed.kind) {
        case LightType_Directional:
            EraseRecord(directionalLights, removed.index);
            break;
        case LightType_Point:
            EraseRecord(pointLights, removed.index);
            break;
        case LightType_Spot:
            EraseRecord(spotLights, removed.index);
            break;
        }
        indices.erase(entry);
        // Closes the gap in the indices just as the array erase closed it in the records. Removing
        // index 1 from 0, 1, 2, 3 turns 2 into 1 and 3 into 2; lights of other kinds keep theirs.
        for (auto& [other, slot] : indices) {
            if (slot.kind == removed.kind && slot.index > removed.index)
                --slot.index;
        }
    }
    lights.erase(light);
}

void LightManager::Update(FXMMATRIX view)
{
    for (const auto& [light, slot] : indices) {
        const LightProps& properties = light->GetLightProps();
        switch (slot.kind) {
        case LightType_Directional:
            directionalLights[slot.index] = MakeDirectionalLightRecord(light->GetToRoot(), properties, view);
            break;
        case LightType_Point:
            pointLights[slot.index] = MakePointLightRecord(light->GetToRoot(), properties, view);
            break;
        case LightType_Spot:
            spotLights[slot.index] = MakeSpotLightRecord(light->GetToRoot(), properties, view);
            break;
        }
    }
}

int64_t LightManager::IndexOf(const std::shared_ptr<LightNode>& light) const
{
    auto entry = indices.find(light);
    return entry == indices.end() ? -1 : static_cast<int64_t>(entry->second.index);
}
