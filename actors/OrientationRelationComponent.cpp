/*
 * Turns an actor so that its Y axis points away from a related actor, found by name on each tick.
 * Update derives that direction from the two positions, completes it with X and Z axes and writes
 * all three into the transform. The axes persist between ticks: the first usable tick picks a
 * random heading around Y, and later ticks carry the previous X axis over to the new direction.
 */
#include "actors/OrientationRelationComponent.h"

#include "actors/Actor.h"
#include "actors/EnemyComponent.h"
#include "actors/ParticleComponent.h"
#include "actors/TransformComponent.h"
#include "actors/XmlValueReaders.h"
#include "events/GameTimerDelta.h"
#include "logic/BaseEngineLogic.h"

using namespace DirectX;

namespace {

XMVECTOR LoadAxis(const XMFLOAT4& axis)
{
    return XMVectorSet(axis.x, axis.y, axis.z, 0.0f);
}

void StoreAxis(XMFLOAT4& axis, FXMVECTOR value)
{
    XMStoreFloat4(&axis, XMVectorSetW(value, 0.0f));
}

} // namespace

const std::string& OrientationRelationComponent::GetName() const
{
    static const std::string name = sk_Name;
    return name;
}

bool OrientationRelationComponent::Init(pugi::xml_node element)
{
    if (pugi::xml_node relation = element.child("RelateTo"))
        relateTo = relation.text().get();
    atSpeed = ReadXmlFloat(element.child("AtSpeed"), atSpeed);
    return true;
}

std::weak_ptr<Actor> OrientationRelationComponent::GetRelatedActor() const
{
    // Without a logic the result is an empty pointer, so callers must check what they lock.
    BaseEngineLogic* logic = owningLogic;
    return logic ? logic->GetActorByName(relateTo) : std::weak_ptr<Actor>();
}

void OrientationRelationComponent::Update(const GameTimerDelta& timing)
{
    BaseEngineLogic* logic = owningLogic;
    if (!logic || !owner)
        return;
    // Nothing below calls out of this component, so plain pointers stay valid to the end.
    const Actor* related = logic->FindActorByName(relateTo).get();
    if (!related)
        return;
    TransformComponent* ownTransform = owner->FindComponent<TransformComponent>();
    const TransformComponent* relatedTransform = related->FindComponent<TransformComponent>();
    if (!ownTransform || !relatedTransform)
        return;

    const XMFLOAT3 ownPosition = ownTransform->GetPosition();
    const XMFLOAT3 relatedPosition = relatedTransform->GetPosition();
    const XMVECTOR d = XMVector3Normalize(XMVectorSubtract(XMLoadFloat3(&ownPosition), XMLoadFloat3(&relatedPosition)));
    // Both actors at one place: there is no direction to turn to, keep the matrix as it is.
    if (XMVector3Equal(d, XMVectorZero()))
        return;

    if (firstUpdate) {
        // Separate statements fix the order of the three draws; as arguments of one call their
        // order would be unspecified. Below, 2u - 1 centres each on zero: 0.75 becomes 0.5 and 0
        // becomes -1.
        const float u1 = logic->NextRandom();
        const float u2 = logic->NextRandom();
        const float u3 = logic->NextRandom();
        const XMVECTOR r = XMVector3Normalize(XMVectorSet(2.0f * u1 - 1.0f, 2.0f * u2 - 1.0f, 2.0f * u3 - 1.0f, 0.0f));
        const XMVECTOR x = XMVector3Cross(d, r);
        StoreAxis(axisX, x);
        StoreAxis(axisZ, XMVector3Cross(x, d));
        StoreAxis(axisY, d);
        firstUpdate = false;
    } else {
        const XMVECTOR b = XMVector3Normalize(LoadAxis(axisX));
        // The two cross products leave x as the part of the old X axis perpendicular to d, so the
        // heading changes no more than the new direction demands. With b = (1, 0, 0) and d = (0,
        // 1, 0), z is (0, 0, 1) and x stays (1, 0, 0).
        XMVECTOR z = XMVector3Cross(b, d);
        XMVECTOR x = XMVector3Cross(d, z);

        const ParticleComponent* particle = owner->FindComponent<ParticleComponent>();
        if (particle && owner->FindComponent<EnemyComponent>()) {
            const Particle& p = particle->GetParticle();
            const XMVECTOR v = XMVectorScale(XMLoadFloat3(&p.velocity), static_cast<float>(timing.deltaTime) / 1e6f);
            // Summing the parts of v along z and x drops its part along d, leaving movement across
            // the line between the actors.
            const XMVECTOR w = XMVectorAdd(XMVectorScale(z, XMVectorGetX(XMVector3Dot(v, z))),
                                           XMVectorScale(x, XMVectorGetX(XMVector3Dot(v, x))));
            if (p.isAwake && XMVectorGetX(XMVector3Length(w)) > 0.0005f) {
                // Z ends up opposite to the sideways motion: for n = (1, 0, 0) and d = (0, 1, 0),
                // x is (0, 0, 1) and z is (-1, 0, 0). The length threshold above keeps a nearly
                // still particle from setting the heading by tiny movements.
                const XMVECTOR n = XMVector3Normalize(w);
                x = XMVector3Cross(n, d);
                z = XMVector3Cross(x, d);
            }
        }
        StoreAxis(axisZ, z);
        StoreAxis(axisX, x);
        StoreAxis(axisY, d);
    }

    XMFLOAT4X4& world = ownTransform->GetWorldForWriting();
    // Rows 0 to 2 take the axes, replacing any scale held there; the first three values of row 3
    // are left alone, so the actor keeps its position.
    const XMFLOAT4* rows[3] = {&axisX, &axisY, &axisZ};
    for (int row = 0; row < 3; ++row) {
        world.m[row][0] = rows[row]->x;
        world.m[row][1] = rows[row]->y;
        world.m[row][2] = rows[row]->z;
        world.m[row][3] = 0.0f;
    }
    world.m[3][3] = 1.0f;
    ownTransform->IncrementVersion();
}

XMMATRIX OrientationRelationComponent::GetAxesMatrix() const
{
    return XMMatrixSet(axisX.x, axisX.y, axisX.z, axisX.w, axisY.x, axisY.y, axisY.z, axisY.w, axisZ.x, axisZ.y,
                       axisZ.z, axisZ.w, 0.0f, 0.0f, 0.0f, 1.0f);
}

XMFLOAT4X4 OrientationRelationComponent::GetAxesMatrix4x4() const
{
    XMFLOAT4X4 matrix;
    XMStoreFloat4x4(&matrix, GetAxesMatrix());
    return matrix;
}

void OrientationRelationComponent::RotateAboutAxisY(float degrees)
{
    const XMVECTOR axis = XMVector3Normalize(LoadAxis(axisY));
    if (XMVector3Equal(axis, XMVectorZero()))
        return;
    // This quaternion function needs a unit axis, hence the normalising and the exit for a zero
    // axis. Only the stored axes turn here; the transform follows at the next Update that starts
    // from the stored X axis.
    const XMVECTOR rotation = XMQuaternionRotationNormal(axis, degrees * kDegreesToRadians);
    StoreAxis(axisX, XMVector3Rotate(LoadAxis(axisX), rotation));
    StoreAxis(axisZ, XMVector3Rotate(LoadAxis(axisZ), rotation));
}
