#include "actors/CameraComponent.h"

#include "actors/XmlValueReaders.h"
#include "app/Application.h"
#include "scene/CameraNode.h"

#include <cmath>

using namespace DirectX;

namespace {

// Width over height of the window in the application options; 1 without an application
// or with a window that has no height.
float WindowAspect()
{
    const Application* application = Application::Get();
    if (!application)
        return 1.0f;
    const ApplicationOptions& options = application->GetOptions();
    if (options.width <= 0 || options.height <= 0)
        return 1.0f;
    return static_cast<float>(options.width) / static_cast<float>(options.height);
}

} // namespace

const std::string& CameraComponent::GetName() const
{
    static const std::string name = sk_Name;
    return name;
}

bool CameraComponent::InitNode(pugi::xml_node element)
{
    // NaN marks an absent Fov: the field of view then keeps its value, which before the first
    // initialisation is 90 degrees and is converted once.
    const float degrees = ReadXmlFloat(element.child("Fov"), NAN);
    if (!std::isnan(degrees))
        fov = degrees * kDegreesToRadians;
    else if (!fovInRadians)
        fov *= kDegreesToRadians;
    fovInRadians = true;
    nearPlane = ReadXmlFloat(element.child("Near"), 0.1f);
    farPlane = ReadXmlFloat(element.child("Far"), 100.0f);
    aspect = WindowAspect();
    cameraNode = std::make_shared<BasicCameraNode>(sk_Name, XMMatrixIdentity(), fov, aspect, nearPlane, farPlane);
    return true;
}

void CameraComponent::AttachNode()
{
    AttachOwnNode(cameraNode);
}

void CameraComponent::UpdateNode(const GameTimerDelta&)
{
    if (transformSynced && cameraNode)
        cameraNode->AddDirtyFlags(DirtyFlags_CameraChanged);
}

void CameraComponent::SetFov(float radians)
{
    fov = radians;
    fovInRadians = true;
    if (cameraNode)
        cameraNode->SetFov(radians);
}

void CameraComponent::SetNear(float distance)
{
    nearPlane = distance;
    if (cameraNode)
        cameraNode->SetNear(distance);
}

void CameraComponent::SetFar(float distance)
{
    farPlane = distance;
    if (cameraNode)
        cameraNode->SetFar(distance);
}
