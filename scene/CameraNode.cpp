/*
 * Keeps a camera's projection matrix and its root-space frustum in step. SetProjection is the
 * centre: it stores the matrix, rebuilds and places the frustum, and reads the field of view and
 * aspect back, while Perspective goes the other way, from those numbers to a matrix. The near and
 * far distances are kept in the frustum itself.
 */
#include "scene/CameraNode.h"

#include "app/Application.h"

#include <cmath>

using namespace DirectX;

CameraNode::CameraNode(std::string name, FXMMATRIX toParent)
    : SceneNode(std::move(name), toParent)
{
    XMStoreFloat4x4(&projection, XMMatrixIdentity());
}

BasicCameraNode::BasicCameraNode(std::string name, FXMMATRIX toParent, float fov, float aspectRatio, float nearZ,
                                 float farZ)
    : CameraNode(std::move(name), toParent)
    , fieldOfView(fov)
    , aspect(aspectRatio)
{
    const XMMATRIX perspective = XMMatrixPerspectiveFovLH(fov, aspectRatio, nearZ, farZ);
    SetProjection(XMLoadFloat4x4(&props.ToRoot), perspective);
}

XMMATRIX BasicCameraNode::Perspective() const
{
    return XMMatrixPerspectiveFovLH(fieldOfView, aspect, frustum.Near, frustum.Far);
}

void BasicCameraNode::SetProjection(FXMMATRIX toRoot, CXMMATRIX projectionMatrix)
{
    XMStoreFloat4x4(&projection, projectionMatrix);
    BoundingFrustum::CreateFromMatrix(frustum, projectionMatrix);

    XMFLOAT4X4 placement;
    XMStoreFloat4x4(&placement, toRoot);
    // CreateFromMatrix yields a frustum at the origin facing +z, so it can be placed only
    // afterwards.
    frustum.Origin = XMFLOAT3(placement._41, placement._42, placement._43);
    XMStoreFloat4(&frustum.Orientation, XMQuaternionNormalize(XMQuaternionRotationMatrix(toRoot)));

    // In a perspective matrix _22 is 1 / tan(fov / 2) and _11 is _22 / aspect, so _22 = 1 and _11
    // = 0.5 give 90 degrees and an aspect of 2.
    fieldOfView = 2.0f * std::atan(1.0f / projection._22);
    aspect = projection._22 / projection._11;
}

void BasicCameraNode::SetFov(float angle)
{
    if (angle == fieldOfView)
        return;
    // Stored first because Perspective reads it.
    fieldOfView = angle;
    SetProjection(XMLoadFloat4x4(&props.ToRoot), Perspective());
}

void BasicCameraNode::SetNear(float distance)
{
    if (distance == frustum.Near)
        return;
    // The frustum's side slopes do not depend on this distance, so no rebuild is needed.
    frustum.Near = distance;
    XMStoreFloat4x4(&projection, Perspective());
}

void BasicCameraNode::SetFar(float distance)
{
    if (distance == frustum.Far)
        return;
    frustum.Far = distance;
    XMStoreFloat4x4(&projection, Perspective());
}

int32_t BasicCameraNode::OnRestore()
{
    const Application* application = Application::Get();
    if (!application)
        return 0;
    const ApplicationOptions& options = application->GetOptions();
    // A window without height (or width) has no aspect to take; keep the current one.
    if (options.width <= 0 || options.height <= 0)
        return 0;
    const float windowAspect = static_cast<float>(options.width) / static_cast<float>(options.height);
    if (windowAspect == aspect)
        return 0;

    aspect = windowAspect;
    SetProjection(XMLoadFloat4x4(&props.ToRoot), Perspective());
    // Keep the exact window ratio: the one read back from the matrix may differ in the last
    // bit, and the next restore would then take it as a change.
    aspect = windowAspect;
    return SceneNode::OnRestore();
}

int32_t BasicCameraNode::OnUpdate()
{
    // Feeds the stored projection back in so that the frustum follows the current ToRoot.
    if (props.DirtyFlags & (DirtyFlags_TransformChanged | DirtyFlags_CameraChanged))
        SetProjection(XMLoadFloat4x4(&props.ToRoot), XMLoadFloat4x4(&projection));
    return SceneNode::OnUpdate();
}
