/*
 * Fits an orthographic light projection around the target's merged sphere, then derives from it
 * the matrix that takes root-space points to shadow-map texture coordinates. The fit runs once at
 * construction and again from OnUpdate when this node's transform or camera bits are set.
 */
#include "scene/ShadowCameraNode.h"

#include <cmath>

using namespace DirectX;

ShadowCameraNode::ShadowCameraNode(std::string name, FXMMATRIX toParent, std::weak_ptr<SceneNode> targetNode,
                                   const ShadowProps& properties)
    : CameraNode(std::move(name), toParent)
    , LightBounds(XMFLOAT3(0.0f, 0.0f, 0.0f), XMFLOAT3(1.0f, 1.0f, 1.0f), XMFLOAT4(0.0f, 0.0f, 0.0f, 1.0f))
    , target(std::move(targetNode))
    , shadowProps(properties)
{
    // Gives a defined matrix in case the fit below returns early.
    XMStoreFloat4x4(&ShadowTransform, XMMatrixIdentity());
    UpdateShadowCamera();
}

void ShadowCameraNode::UpdateShadowCamera()
{
    const std::shared_ptr<SceneNode> targetNode = target.lock();
    if (!targetNode)
        return;
    const BoundingSphere& sphere = targetNode->GetSphereMerged();
    // Written as a negation so that a NaN radius is rejected too.
    const float r = sphere.Radius;
    // A box of no size has no inverse depth range: the projection would be NaN.
    if (!(r > 0.0f) || !std::isfinite(r))
        return;

    const XMMATRIX view = XMLoadFloat4x4(&props.FromRoot);
    // The sphere is in root space, while the projection's limits are measured in the light's view
    // space.
    XMVECTOR centre = XMVector4Transform(XMVectorSet(sphere.Center.x, sphere.Center.y, sphere.Center.z, 1.0f), view);
    centre = XMVectorDivide(centre, XMVectorSplatW(centre));
    XMFLOAT3 c;
    XMStoreFloat3(&c, centre);

    // A view-space centre of (0, 0, 10) with r = 5 gives x and y from -5 to 5 and depth from 5 to
    // 15, so the centre lands at depth 0.5.
    const XMMATRIX orthographic = XMMatrixOrthographicOffCenterLH(c.x - r, c.x + r, c.y - r, c.y + r, c.z - r, c.z + r);
    XMStoreFloat4x4(&projection, orthographic);

    // Clip space [-1, 1] (y up) to texture space [0, 1] (v down).
    const XMMATRIX toTexture(0.5f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f, 0.0f,
                             1.0f);
    // Row vectors pass through view, projection and texture mapping from left to right. Clip (-1,
    // 1) becomes (0, 0) and (1, -1) becomes (1, 1); depth is unchanged.
    XMStoreFloat4x4(&ShadowTransform, view * orthographic * toTexture);

    LightBounds.Center = sphere.Center;
    LightBounds.Extents = targetNode->GetAABBMerged().Extents;
    XMStoreFloat4(&LightBounds.Orientation,
                  XMQuaternionNormalize(XMQuaternionRotationMatrix(XMLoadFloat4x4(&props.ToRoot))));
}

int32_t ShadowCameraNode::OnUpdate()
{
    // The bits have to be read before the base call, which clears them.
    if (props.DirtyFlags & (DirtyFlags_TransformChanged | DirtyFlags_CameraChanged))
        UpdateShadowCamera();
    return SceneNode::OnUpdate();
}
