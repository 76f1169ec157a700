/*
 * Defines the events that travel through the event manager, one class per kind. A raiser builds an
 * event and triggers or queues it, and the manager finds the listeners by the event's type id.
 * Payloads are either inherited from a state struct or declared as fields, and related events
 * share a payload template. RegisterEventType<EventClass>() relies on each registered class having
 * sk_EventType, sk_EventName and a constructor that can be called without arguments. Four classes
 * write a text form and three of them can read it back.
 */
#pragma once

// The catalogue of every event class: its fixed type id, its name, its payload
// and, for a few, a text form. Payload fields are public and named as in the
// catalogue; every constructor's defaults give the class's default payload,
// which is also what the type registry's creators produce.

#include "events/GameTimerDelta.h"
#include "events/IEventData.h"
#include "events/InputStates.h"
#include "events/WindowSizeKind.h"

#include "actors/ActorTypes.h"

#include <DirectXMath.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

// Only a weak_ptr and a raw pointer to these types are stored, so declarations are enough and
// their headers stay out of this one.
class SceneNode;
struct Particle;

// ---------------------------------------------------------------------------
// Application and window

class EvtData_Paint : public EventDataOf<EvtData_Paint> {
public:
    // Ids must differ between classes: the registry refuses a second class with the same id, and
    // EventManager would keep the listeners of both in one list.
    static constexpr EventType sk_EventType = 0xE5DB9F0E;
    static constexpr const char* sk_EventName = "EvtData_Paint";
};

// Being a GameTimerDelta itself, the event can be passed straight to code that takes one, such as
// DelayProcess::OnUpdate. Times are in nanoseconds there.
class EvtData_Update_Tick : public EventDataOf<EvtData_Update_Tick>, public GameTimerDelta {
public:
    static constexpr EventType sk_EventType = 0xF0F5D183;
    static constexpr const char* sk_EventName = "EvtData_Update_Tick";

    // With both defaults this is also the constructor the registry's creator uses, giving a tick
    // of zero length at time zero.
    explicit EvtData_Update_Tick(int64_t deltaTime = 0, int64_t totalTime = 0)
        : GameTimerDelta{deltaTime, totalTime}
    {}
    explicit EvtData_Update_Tick(const GameTimerDelta& timing)
        : GameTimerDelta(timing)
    {}
};

class EvtData_Window_Close : public EventDataOf<EvtData_Window_Close> {
public:
    static constexpr EventType sk_EventType = 0x81ACB28C;
    static constexpr const char* sk_EventName = "EvtData_Window_Close";

    // The window comes first in the parameters but second in the members, so take care when
    // changing either order. An event made without arguments has a null window and closing set to
    // 1.
    explicit EvtData_Window_Close(HWND window = HWND{}, int32_t closing = 1)
        : closing(closing)
        , window(window)
    {}

    int32_t closing; // used as a bool
    HWND window;
};

// Payload shared by the four window-size events.
template <class Derived>
class WindowSizeEventData : public EventDataOf<Derived> {
public:
    // The defaults describe a restored window of 1 by 1, so neither extent is zero in the default
    // payload.
    explicit WindowSizeEventData(int32_t width = 1, int32_t height = 1, WindowSizeKind kind = WindowSizeKind::Restored)
        : width(width)
        , height(height)
        , kind(kind)
    {}

    int32_t width;
    int32_t height;
    // Set by whoever raises the event, not by the event class: a default EvtData_Minimize_Window
    // still says Restored.
    WindowSizeKind kind;
};

// The four classes below add only an id and a name to the shared payload and inherit its
// constructors. Passing the class itself as the template argument gives each its own base type, so
// they have no common WindowSizeEventData base to cast to.
class EvtData_Resize_Window : public WindowSizeEventData<EvtData_Resize_Window> {
public:
    static constexpr EventType sk_EventType = 0x9316B852;
    static constexpr const char* sk_EventName = "EvtData_Resize_Window";
    using WindowSizeEventData::WindowSizeEventData;
};

class EvtData_Minimize_Window : public WindowSizeEventData<EvtData_Minimize_Window> {
public:
    static constexpr EventType sk_EventType = 0x7B75BE06;
    static constexpr const char* sk_EventName = "EvtData_Minimize_Window";
    using WindowSizeEventData::WindowSizeEventData;
};

class EvtData_Maximize_Window : public WindowSizeEventData<EvtData_Maximize_Window> {
public:
    static constexpr EventType sk_EventType = 0xE811911B;
    static constexpr const char* sk_EventName = "EvtData_Maximize_Window";
    using WindowSizeEventData::WindowSizeEventData;
};

class EvtData_Restore_Window : public WindowSizeEventData<EvtData_Restore_Window> {
public:
    static constexpr EventType sk_EventType = 0x0A6229AA;
    static constexpr const char* sk_EventName = "EvtData_Restore_Window";
    using WindowSizeEventData::WindowSizeEventData;
};

class EvtData_DPI_Scale : public EventDataOf<EvtData_DPI_Scale> {
public:
    static constexpr EventType sk_EventType = 0x46E618C7;
    static constexpr const char* sk_EventName = "EvtData_DPI_Scale";

    explicit EvtData_DPI_Scale(float scale = 1.0f)
        : scale(scale)
    {}

    // 144 DPI gives 1.5, and the default 1.0 stands for 96 DPI.
    float scale; // DPI / 96
};

// ---------------------------------------------------------------------------
// Input

class EvtData_Key_Pressed_Event : public EventDataOf<EvtData_Key_Pressed_Event>, public KeyboardState {
public:
    static constexpr EventType sk_EventType = 0x57DBE096;
    static constexpr const char* sk_EventName = "EvtData_Key_Pressed_Event";

    // The default fills KeyboardState by position with 0, 0 and 1, so reordering the members of
    // that struct would change the default payload here and in the released event.
    explicit EvtData_Key_Pressed_Event(const KeyboardState& keyboard = KeyboardState{0, 0, 1})
        : KeyboardState(keyboard)
    {}
};

// Carries the same state type and the same default as the pressed event; the event type is what
// separates the two, not the default payload.
class EvtData_Key_Released_Event : public EventDataOf<EvtData_Key_Released_Event>, public KeyboardState {
public:
    static constexpr EventType sk_EventType = 0x200335AF;
    static constexpr const char* sk_EventName = "EvtData_Key_Released_Event";

    explicit EvtData_Key_Released_Event(const KeyboardState& keyboard = KeyboardState{0, 0, 1})
        : KeyboardState(keyboard)
    {}
};

class EvtData_Mouse_Motion : public EventDataOf<EvtData_Mouse_Motion>, public MouseMotionState {
public:
    static constexpr EventType sk_EventType = 0xF612A105;
    static constexpr const char* sk_EventName = "EvtData_Mouse_Motion";

    // The empty braces leave every member at its own default initialiser, or at zero where it has
    // none.
    explicit EvtData_Mouse_Motion(const MouseMotionState& motion = MouseMotionState{})
        : MouseMotionState(motion)
    {}
};

class EvtData_Mouse_Button_Pressed : public EventDataOf<EvtData_Mouse_Button_Pressed>, public MouseButtonState {
public:
    static constexpr EventType sk_EventType = 0x69466EDF;
    static constexpr const char* sk_EventName = "EvtData_Mouse_Button_Pressed";

    // The 0 and 1 go to the first two members of MouseButtonState by position. The released event
    // uses the same pair, so a default payload does not tell a press from a release.
    explicit EvtData_Mouse_Button_Pressed(const MouseButtonState& button = MouseButtonState{0, 1})
        : MouseButtonState(button)
    {}
};

class EvtData_Mouse_Button_Released : public EventDataOf<EvtData_Mouse_Button_Released>, public MouseButtonState {
public:
    static constexpr EventType sk_EventType = 0x90E19BFD;
    static constexpr const char* sk_EventName = "EvtData_Mouse_Button_Released";

    explicit EvtData_Mouse_Button_Released(const MouseButtonState& button = MouseButtonState{0, 1})
        : MouseButtonState(button)
    {}
};

class EvtData_Mouse_Wheel : public EventDataOf<EvtData_Mouse_Wheel>, public MouseWheelState {
public:
    static constexpr EventType sk_EventType = 0xC368F0FD;
    static constexpr const char* sk_EventName = "EvtData_Mouse_Wheel";

    // Copies the wheel state into the event, so a queued event does not depend on the caller's
    // variable.
    explicit EvtData_Mouse_Wheel(const MouseWheelState& wheel = MouseWheelState{})
        : MouseWheelState(wheel)
    {}
};

// Raised for every message of a registered window before any other handling.
class EvtData_OS_Message : public EventDataOf<EvtData_OS_Message> {
public:
    static constexpr EventType sk_EventType = 0xD158C6EE;
    static constexpr const char* sk_EventName = "EvtData_OS_Message";

    // Some window messages pass pointers in wParam or lParam that are valid only while the message
    // is being handled. A handler that runs later, from the queue, cannot count on what they point
    // to.
    explicit EvtData_OS_Message(HWND window = HWND{}, uint32_t message = 0, WPARAM wParam = 0, LPARAM lParam = 0)
        : window(window)
        , message(message)
        , wParam(wParam)
        , lParam(lParam)
    {}

    // Writes the message id followed by one space; reads nothing back.
    void Serialize(std::ostream& out) const override;

    HWND window;
    // The only field in the text form: message 5 is written as "5 ".
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};

// ---------------------------------------------------------------------------
// Logic and actors

class EvtData_Environment_Loaded : public EventDataOf<EvtData_Environment_Loaded> {
public:
    // There is no payload; the arrival of the event is the whole message.
    static constexpr EventType sk_EventType = 0x8E2AD6E6;
    static constexpr const char* sk_EventName = "EvtData_Environment_Loaded";
};

// The identity matrix, the default of the transform payloads.
DirectX::XMFLOAT4X4 IdentityTransform();

class EvtData_Request_New_Actor : public EventDataOf<EvtData_Request_New_Actor> {
public:
    static constexpr EventType sk_EventType = 0x40378C64;
    static constexpr const char* sk_EventName = "EvtData_Request_New_Actor";

    // The resource string is taken by value and moved into the field, so a caller passing a
    // temporary pays for no extra copy. Inside the initialisers the name in parentheses is the
    // parameter, not the field.
    explicit EvtData_Request_New_Actor(std::string actorResource = {}, bool hasInitialTransform = false,
                                       const DirectX::XMFLOAT4X4& initialTransform = IdentityTransform(),
                                       ActorId serverActorId = 0xFFFFFFFF, int32_t viewId = 0)
        : actorResource(std::move(actorResource))
        , hasInitialTransform(hasInitialTransform)
        , initialTransform(initialTransform)
        , serverActorId(serverActorId)
        , viewId(viewId)
    {}

    // Resource, flag, the 16 matrix values only when the flag is set, then the
    // server actor id; each value followed by one space. viewId is not written.
    void Serialize(std::ostream& out) const override;
    // Leaves viewId untouched, and the matrix too when the flag reads 0. Reading into a default
    // event therefore gives the identity matrix and view 0 in that case.
    void Deserialize(std::istream& in) override;
    // Copies every field except viewId, which is 0 in the copy.
    IEventDataPtr Copy() const override;

    std::string actorResource;
    // Decides whether the matrix appears in the text form. A matrix set while this is false is
    // lost in a round trip through text, though Copy keeps it.
    bool hasInitialTransform;
    DirectX::XMFLOAT4X4 initialTransform; // row by row
    // Defaults to 0xFFFFFFFF, unlike the actor ids of the other events, which default to 0.
    ActorId serverActorId;
    int32_t viewId;
};

// Has the same payload as EvtData_Destroy_Actor but a different id, so listeners of one do not
// receive the other. It declares no text form of its own.
class EvtData_Request_Destroy_Actor : public EventDataOf<EvtData_Request_Destroy_Actor> {
public:
    static constexpr EventType sk_EventType = 0xF5395770;
    static constexpr const char* sk_EventName = "EvtData_Request_Destroy_Actor";

    explicit EvtData_Request_Destroy_Actor(ActorId actorId = 0)
        : actorId(actorId)
    {}

    ActorId actorId;
};

class EvtData_Move_Actor : public EventDataOf<EvtData_Move_Actor> {
public:
    static constexpr EventType sk_EventType = 0xEEAA0A40;
    static constexpr const char* sk_EventName = "EvtData_Move_Actor";

    // The matrix is copied into the event, so a queued move delivers the transform as it was when
    // raised, even if the source has changed since.
    explicit EvtData_Move_Actor(ActorId actorId = 0, const DirectX::XMFLOAT4X4& transform = IdentityTransform())
        : actorId(actorId)
        , transform(transform)
    {}

    ActorId actorId;
    DirectX::XMFLOAT4X4 transform; // row by row
};

class EvtData_New_Actor : public EventDataOf<EvtData_New_Actor> {
public:
    static constexpr EventType sk_EventType = 0xE86C7C31;
    static constexpr const char* sk_EventName = "EvtData_New_Actor";

    // The default view is -1, whereas EvtData_Request_New_Actor defaults its viewId to 0.
    explicit EvtData_New_Actor(ActorId actorId = 0, int32_t viewId = -1)
        : actorId(actorId)
        , viewId(viewId)
    {}

    // "actorId viewId " — each value followed by one space.
    void Serialize(std::ostream& out) const override;
    // Expects the actor id first, then the view id: "12 -1 " yields actor 12 without a view.
    void Deserialize(std::istream& in) override;

    ActorId actorId;
    int32_t viewId; // -1 when no view
};

class EvtData_Destroy_Actor : public EventDataOf<EvtData_Destroy_Actor> {
public:
    static constexpr EventType sk_EventType = 0x77DD2B3A;
    static constexpr const char* sk_EventName = "EvtData_Destroy_Actor";

    explicit EvtData_Destroy_Actor(ActorId actorId = 0)
        : actorId(actorId)
    {}

    // The actor id alone, with no space after it.
    void Serialize(std::ostream& out) const override;
    // Reads one value. Since the writer adds no space, anything appended after the id in the same
    // stream needs its own separator.
    void Deserialize(std::istream& in) override;

    ActorId actorId;
};

// ---------------------------------------------------------------------------
// Scene-node components

// Payload shared by the three scene-component events: the component's actor,
// its id and a weak reference to the component's node.
template <class Derived>
class SceneComponentEventData : public EventDataOf<Derived> {
public:
    // The weak pointer is taken by value and moved on, which saves a second update of the
    // reference count. The default is an empty pointer, whose lock() returns null.
    explicit SceneComponentEventData(ActorId actorId = 0, ComponentId componentId = 0,
                                     std::weak_ptr<SceneNode> node = {})
        : actorId(actorId)
        , componentId(componentId)
        , node(std::move(node))
    {}

    ActorId actorId;
    ComponentId componentId;
    // The event does not keep the node alive. It may be destroyed between queueing and delivery,
    // so a handler must call lock() and test the result before using it.
    std::weak_ptr<SceneNode> node;
};

// This class and the two after it share one payload layout and differ in id and name, so a
// listener has to subscribe to each kind separately.
class EvtData_New_Scene_Component : public SceneComponentEventData<EvtData_New_Scene_Component> {
public:
    static constexpr EventType sk_EventType = 0x34790278;
    static constexpr const char* sk_EventName = "EvtData_New_Scene_Component";
    using SceneComponentEventData::SceneComponentEventData;
};

class EvtData_Destroy_Scene_Component : public SceneComponentEventData<EvtData_Destroy_Scene_Component> {
public:
    static constexpr EventType sk_EventType = 0xD7A57113;
    static constexpr const char* sk_EventName = "EvtData_Destroy_Scene_Component";
    using SceneComponentEventData::SceneComponentEventData;
};

class EvtData_Modified_Scene_Component : public SceneComponentEventData<EvtData_Modified_Scene_Component> {
public:
    static constexpr EventType sk_EventType = 0x25BD57D2;
    static constexpr const char* sk_EventName = "EvtData_Modified_Scene_Component";
    using SceneComponentEventData::SceneComponentEventData;
};

// Raised when a particle component is initialised, for a particle world to pick up.
class EvtData_New_Particle_Component : public EventDataOf<EvtData_New_Particle_Component> {
public:
    static constexpr EventType sk_EventType = 0x4E170C71;
    static constexpr const char* sk_EventName = "EvtData_New_Particle_Component";

    // The registry's creator makes this event with a null particle, so a handler cannot assume
    // there is a record.
    explicit EvtData_New_Particle_Component(ActorId actorId = 0, Particle* particle = nullptr)
        : actorId(actorId)
        , particle(particle)
    {}

    ActorId actorId;
    // If the event is queued rather than triggered, the component must outlive its delivery,
    // because nothing here reveals that the record has gone.
    Particle* particle; // not owned: the record lives in the component
};
