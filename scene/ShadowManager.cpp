#include "scene/ShadowManager.h"

#include <limits>

void ShadowManager::AddShadowCamera(const std::shared_ptr<SceneNode>& node)
{
    auto camera = std::dynamic_pointer_cast<ShadowCameraNode>(node);
    if (!camera)
        return;
    cameras[camera->GetName()] = camera;
    RebuildRenderTarget();
}

std::shared_ptr<ShadowCameraNode> ShadowManager::GetFirstCamera() const
{
    return cameras.empty() ? nullptr : cameras.begin()->second;
}

void ShadowManager::RebuildRenderTarget()
{
    const std::shared_ptr<ShadowCameraNode> first = GetFirstCamera();
    if (!first)
        return;
    mapWidth = first->GetShadowProps().width;
    mapHeight = first->GetShadowProps().height;
    viewport = D3D12_VIEWPORT{0.0f, 0.0f, static_cast<float>(mapWidth), static_cast<float>(mapHeight), 0.0f, 1.0f};
    scissorRect = D3D12_RECT{0, 0, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()};
}
