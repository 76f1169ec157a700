/*
 * Writes and reads the text forms of the few events that have one. Each Deserialize extracts
 * fields in the order its Serialize wrote them, so the two must change together.
 */
#include "events/Events.h"

#include <istream>
#include <ostream>

DirectX::XMFLOAT4X4 IdentityTransform()
{
    return DirectX::XMFLOAT4X4(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                               1.0f);
}

// Text forms use the stream's own formatting: integers in decimal, floats in
// the stream's float format, booleans as 0 or 1.

void EvtData_OS_Message::Serialize(std::ostream& out) const
{
    out << message << ' ';
}

void EvtData_Request_New_Actor::Serialize(std::ostream& out) const
{
    // Resource "door" without a transform and server id 7 gives "door 0 7 ".
    out << actorResource << ' ' << hasInitialTransform << ' ';
    if (hasInitialTransform) {
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                out << initialTransform.m[row][column] << ' ';
    }
    out << serverActorId << ' ';
}

void EvtData_Request_New_Actor::Deserialize(std::istream& in)
{
    in >> actorResource >> hasInitialTransform;
    // The flag has to be read first, as it tells whether 16 matrix values or the server id come
    // next. When it is 0 the matrix keeps its earlier value.
    if (hasInitialTransform) {
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                in >> initialTransform.m[row][column];
    }
    in >> serverActorId;
}

IEventDataPtr EvtData_Request_New_Actor::Copy() const
{
    // The final 0 is the copy's viewId.
    return std::make_shared<EvtData_Request_New_Actor>(actorResource, hasInitialTransform, initialTransform,
                                                       serverActorId, 0);
}

void EvtData_New_Actor::Serialize(std::ostream& out) const
{
    out << actorId << ' ' << viewId << ' ';
}

void EvtData_New_Actor::Deserialize(std::istream& in)
{
    in >> actorId >> viewId;
}

void EvtData_Destroy_Actor::Serialize(std::ostream& out) const
{
    out << actorId;
}

void EvtData_Destroy_Actor::Deserialize(std::istream& in)
{
    in >> actorId;
}
