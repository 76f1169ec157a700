#include "events/EventManager.h"
#include "events/Events.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A subscriber that writes "<name>:<event name>" into a shared log and can run
// an extra action inside its handler.
struct Listener {
    Listener(std::string name, std::vector<std::string>& log)
        : name(std::move(name))
        , log(log)
    {}

    void OnEvent(IEventDataPtr event)
    {
        log.push_back(name + ":" + event->GetName());
        if (action)
            action(event);
    }

    EventListenerDelegate Delegate() { return MakeDelegate(this, &Listener::OnEvent); }

    std::string name;
    std::vector<std::string>& log;
    std::function<void(const IEventDataPtr&)> action;
};

// A subscriber that unsubscribes itself when destroyed, as engine objects do.
struct SelfUnsubscribingListener : Listener {
    SelfUnsubscribingListener(std::string name, std::vector<std::string>& log, EventManager& manager, EventType type)
        : Listener(std::move(name), log)
        , manager(manager)
        , type(type)
    {
        manager.AddListener(Delegate(), type);
    }
    ~SelfUnsubscribingListener() { manager.RemoveListener(Delegate(), type); }

    EventManager& manager;
    EventType type;
};

constexpr EventType kPaint = EvtData_Paint::sk_EventType;
constexpr EventType kClose = EvtData_Window_Close::sk_EventType;

// A manager with three subscribers-to-be sharing one log.
struct Bus {
    EventManager manager{"test manager", false};
    std::vector<std::string> log;
    Listener a{"a", log};
    Listener b{"b", log};
    Listener c{"c", log};
};

class EventManagerTest : public testing::Test, protected Bus {};

TEST_F(EventManagerTest, TriggerCallsSubscribersInOrderAndReportsWhetherAnyRan)
{
    EXPECT_FALSE(manager.TriggerEvent(std::make_shared<EvtData_Paint>()));
    EXPECT_FALSE(manager.TriggerEvent(nullptr));

    ASSERT_TRUE(manager.AddListener(b.Delegate(), kPaint));
    ASSERT_TRUE(manager.AddListener(a.Delegate(), kPaint));
    ASSERT_TRUE(manager.AddListener(c.Delegate(), kClose));

    EXPECT_TRUE(manager.TriggerEvent(std::make_shared<EvtData_Paint>()));
    EXPECT_EQ(log, (std::vector<std::string>{"b:EvtData_Paint", "a:EvtData_Paint"}));

    // A type whose list was emptied calls nothing.
    ASSERT_TRUE(manager.RemoveListener(c.Delegate(), kClose));
    EXPECT_FALSE(manager.TriggerEvent(std::make_shared<EvtData_Window_Close>()));
}

TEST_F(EventManagerTest, SubscriptionIdentityIsObjectPlusHandler)
{
    EXPECT_TRUE(manager.AddListener(a.Delegate(), kPaint));
    EXPECT_FALSE(manager.AddListener(a.Delegate(), kPaint)); // same object and handler
    EXPECT_TRUE(manager.AddListener(b.Delegate(), kPaint));  // same handler, other object
    EXPECT_TRUE(manager.AddListener(a.Delegate(), kClose));  // same delegate, other type

    manager.TriggerEvent(std::make_shared<EvtData_Paint>());
    EXPECT_EQ(log, (std::vector<std::string>{"a:EvtData_Paint", "b:EvtData_Paint"}));

    EXPECT_TRUE(manager.RemoveListener(a.Delegate(), kPaint));
    EXPECT_FALSE(manager.RemoveListener(a.Delegate(), kPaint));
    EXPECT_FALSE(manager.RemoveListener(c.Delegate(), kPaint));
    EXPECT_FALSE(manager.RemoveListener(a.Delegate(), EvtData_DPI_Scale::sk_EventType));

    log.clear();
    manager.TriggerEvent(std::make_shared<EvtData_Paint>());
    EXPECT_EQ(log, (std::vector<std::string>{"b:EvtData_Paint"}));
}

// Handlers declared in a base class, as engine objects subscribe them: the
// delegate made through the derived pointer is the one made through the base.
TEST_F(EventManagerTest, DelegateThroughDerivedPointerEqualsDelegateThroughBase)
{
    struct Base {
        virtual ~Base() = default;
        virtual void OnEvent(IEventDataPtr) { calledBase = true; }
        bool calledBase = false;
    };
    struct Padding {
        virtual ~Padding() = default;
        int value = 0;
    };
    struct Derived : Padding,
                     Base // Base sits at an offset inside Derived
    {
        void OnEvent(IEventDataPtr) override { calledDerived = true; }
        bool calledDerived = false;
    };

    Derived derived;
    EXPECT_TRUE(manager.AddListener(MakeDelegate(&derived, &Base::OnEvent), kPaint));
    EXPECT_FALSE(manager.AddListener(MakeDelegate(static_cast<Base*>(&derived), &Base::OnEvent), kPaint));
    manager.TriggerEvent(std::make_shared<EvtData_Paint>());
    EXPECT_TRUE(derived.calledDerived); // virtual handlers reach the override
    EXPECT_FALSE(derived.calledBase);
    EXPECT_TRUE(manager.RemoveListener(EventListenerDelegate(static_cast<Base*>(&derived), &Base::OnEvent), kPaint));
}

TEST_F(EventManagerTest, QueueRefusesEmptyEventsAndTypesNobodyEverSubscribedTo)
{
    manager.AddListener(a.Delegate(), kPaint);
    EXPECT_FALSE(manager.QueueEvent(nullptr));
    EXPECT_FALSE(manager.QueueEvent(std::make_shared<EvtData_New_Actor>(1, -1)));
    manager.Update();
    EXPECT_TRUE(log.empty());

    // Once a type has had a subscriber it keeps accepting, and delivers to nobody.
    manager.AddListener(a.Delegate(), kClose);
    manager.RemoveListener(a.Delegate(), kClose);
    EXPECT_TRUE(manager.QueueEvent(std::make_shared<EvtData_Window_Close>()));
    EXPECT_TRUE(manager.Update());
    EXPECT_TRUE(log.empty());
}

TEST_F(EventManagerTest, UpdateDeliversInQueueOrderAndDefersEventsQueuedByHandlers)
{
    manager.AddListener(a.Delegate(), kPaint);
    manager.AddListener(b.Delegate(), kClose);
    a.action = [&](const IEventDataPtr&) { manager.QueueEvent(std::make_shared<EvtData_Window_Close>()); };

    manager.QueueEvent(std::make_shared<EvtData_Paint>());
    manager.QueueEvent(std::make_shared<EvtData_Window_Close>());
    manager.QueueEvent(std::make_shared<EvtData_Paint>());
    EXPECT_TRUE(log.empty()); // nothing before the update

    manager.Update();
    EXPECT_EQ(log, (std::vector<std::string>{"a:EvtData_Paint", "b:EvtData_Window_Close", "a:EvtData_Paint"}));

    log.clear();
    manager.Update(); // the two queued by the handler
    EXPECT_EQ(log, (std::vector<std::string>{"b:EvtData_Window_Close", "b:EvtData_Window_Close"}));

    log.clear();
    manager.Update();
    EXPECT_TRUE(log.empty());
}

TEST_F(EventManagerTest, QueuedEventStaysAliveUntilDelivered)
{
    manager.AddListener(a.Delegate(), kClose);
    std::weak_ptr<IEventData> watched;
    {
        auto event = std::make_shared<EvtData_Window_Close>(HWND{}, 1);
        watched = event;
        manager.QueueEvent(event);
    }
    EXPECT_FALSE(watched.expired());
    manager.Update();
    EXPECT_TRUE(watched.expired());
}

TEST_F(EventManagerTest, AbortEventRemovesOldestOrAllOfTypeFromTheActiveQueue)
{
    struct Case {
        bool allOfType;
        std::vector<int32_t> delivered; // widths of the resize events that remain
    };
    const Case cases[] = {
        {false, {2, 3}},
        {true, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.allOfType ? "all of type" : "oldest only");
        EventManager queueManager{"abort", false};
        std::vector<int32_t> widths;
        std::vector<std::string> otherLog;
        Listener other{"other", otherLog};
        struct WidthListener {
            std::vector<int32_t>* widths;
            void OnResize(IEventDataPtr event) { widths->push_back(static_cast<EvtData_Resize_Window&>(*event).width); }
        } resize{&widths};
        queueManager.AddListener(MakeDelegate(&resize, &WidthListener::OnResize), EvtData_Resize_Window::sk_EventType);
        queueManager.AddListener(other.Delegate(), kPaint);

        queueManager.QueueEvent(std::make_shared<EvtData_Resize_Window>(1, 1, WindowSizeKind::Restored));
        queueManager.QueueEvent(std::make_shared<EvtData_Paint>());
        queueManager.QueueEvent(std::make_shared<EvtData_Resize_Window>(2, 1, WindowSizeKind::Restored));
        queueManager.QueueEvent(std::make_shared<EvtData_Resize_Window>(3, 1, WindowSizeKind::Restored));

        EXPECT_TRUE(queueManager.AbortEvent(EvtData_Resize_Window::sk_EventType, test.allOfType));
        queueManager.Update();
        EXPECT_EQ(widths, test.delivered);
        EXPECT_EQ(otherLog, std::vector<std::string>{"other:EvtData_Paint"}); // other types untouched
    }
}

TEST_F(EventManagerTest, AbortEventReportsFalseWhenNothingWasRemoved)
{
    EXPECT_FALSE(manager.AbortEvent(kPaint, true)); // no entry for the type
    manager.AddListener(a.Delegate(), kPaint);
    EXPECT_FALSE(manager.AbortEvent(kPaint, false)); // entry, but nothing queued

    // Events being delivered are no longer in the active queue.
    bool abortedDuringUpdate = true;
    a.action = [&](const IEventDataPtr&) { abortedDuringUpdate = manager.AbortEvent(kPaint, true); };
    manager.QueueEvent(std::make_shared<EvtData_Paint>());
    manager.QueueEvent(std::make_shared<EvtData_Paint>());
    manager.Update();
    EXPECT_FALSE(abortedDuringUpdate);
    EXPECT_EQ(log.size(), 2u);
}

// Handlers that change the subscriptions of the type being dispatched. The
// dispatch goes on over the subscribers as they were when it began, minus
// those removed on the way; new subscribers first hear the next event.
TEST_F(EventManagerTest, HandlersMayChangeSubscriptionsOfTheTypeBeingDispatched)
{
    struct Case {
        const char* what;
        std::function<void(Bus&)> setUp; // subscribes a, b, c and sets actions
        std::vector<std::string> firstDispatch;
        std::vector<std::string> secondDispatch;
    };
    auto subscribeAll = [](Bus& t) {
        for (Listener* listener : {&t.a, &t.b, &t.c})
            t.manager.AddListener(listener->Delegate(), kPaint);
    };
    const Case cases[] = {
        {"removes itself",
         [&](Bus& t) {
             subscribeAll(t);
             t.b.action = [&t](const IEventDataPtr&) { t.manager.RemoveListener(t.b.Delegate(), kPaint); };
         },
         {"a", "b", "c"},
         {"a", "c"}},
        {"removes a later listener",
         [&](Bus& t) {
             subscribeAll(t);
             t.a.action = [&t](const IEventDataPtr&) { t.manager.RemoveListener(t.b.Delegate(), kPaint); };
         },
         {"a", "c"},
         {"a", "c"}},
        {"removes an earlier listener",
         [&](Bus& t) {
             subscribeAll(t);
             t.c.action = [&t](const IEventDataPtr&) { t.manager.RemoveListener(t.a.Delegate(), kPaint); };
         },
         {"a", "b", "c"},
         {"b", "c"}},
        {"adds a listener",
         [&](Bus& t) {
             t.manager.AddListener(t.a.Delegate(), kPaint);
             t.a.action = [&t](const IEventDataPtr&) { t.manager.AddListener(t.b.Delegate(), kPaint); };
         },
         {"a"},
         {"a", "b"}},
        {"subscribes to a new type, then removes the next listener",
         [&](Bus& t) {
             subscribeAll(t);
             t.a.action = [&t](const IEventDataPtr&) {
                 // Enough new types to make the map grow while it is being walked.
                 for (EventType type = 1; type < 64; ++type)
                     t.manager.AddListener(t.a.Delegate(), type);
                 t.manager.RemoveListener(t.b.Delegate(), kPaint);
             };
         },
         {"a", "c"},
         {"a", "c"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Bus fixture;
        test.setUp(fixture);
        auto names = [&fixture] {
            std::vector<std::string> result;
            for (const std::string& entry : fixture.log)
                result.push_back(entry.substr(0, entry.find(':')));
            fixture.log.clear();
            return result;
        };
        fixture.manager.TriggerEvent(std::make_shared<EvtData_Paint>());
        EXPECT_EQ(names(), test.firstDispatch);
        fixture.manager.TriggerEvent(std::make_shared<EvtData_Paint>());
        EXPECT_EQ(names(), test.secondDispatch);
    }
}

// A handler that destroys listeners (its own object or a later one) must not
// lead to a call on a destroyed object; the sanitizer build checks the memory.
TEST_F(EventManagerTest, HandlerMayDestroyListenersDuringDispatch)
{
    auto first = std::make_unique<SelfUnsubscribingListener>("first", log, manager, kPaint);
    auto second = std::make_unique<SelfUnsubscribingListener>("second", log, manager, kPaint);
    auto third = std::make_unique<SelfUnsubscribingListener>("third", log, manager, kPaint);
    first->action = [&](const IEventDataPtr&) { third.reset(); };
    second->action = [&](const IEventDataPtr&) { second.reset(); };

    EXPECT_TRUE(manager.TriggerEvent(std::make_shared<EvtData_Paint>()));
    EXPECT_EQ(log, (std::vector<std::string>{"first:EvtData_Paint", "second:EvtData_Paint"}));
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(third, nullptr);

    log.clear();
    manager.TriggerEvent(std::make_shared<EvtData_Paint>());
    EXPECT_EQ(log, (std::vector<std::string>{"first:EvtData_Paint"}));
}

TEST_F(EventManagerTest, NestedTriggerRunsToCompletionBeforeTheOuterDispatchGoesOn)
{
    manager.AddListener(a.Delegate(), kPaint);
    manager.AddListener(b.Delegate(), kPaint);
    manager.AddListener(c.Delegate(), kClose);
    a.action = [&](const IEventDataPtr&) { manager.TriggerEvent(std::make_shared<EvtData_Window_Close>()); };

    manager.TriggerEvent(std::make_shared<EvtData_Paint>());
    EXPECT_EQ(log, (std::vector<std::string>{"a:EvtData_Paint", "c:EvtData_Window_Close", "b:EvtData_Paint"}));
}

TEST(EventManagerGlobal, GlobalManagerIsReplacedButNeverDestroyedByAnother)
{
    ASSERT_EQ(IEventManager::Get(), nullptr);
    {
        EventManager local{"local", false};
        EXPECT_EQ(IEventManager::Get(), nullptr);
    }

    auto owned = std::make_unique<EventManager>("Qendral Event Mgr", true);
    EXPECT_EQ(IEventManager::Get(), owned.get());
    EXPECT_EQ(owned->GetName(), "Qendral Event Mgr");
    {
        EventManager replacement{"replacement", true};
        EXPECT_EQ(IEventManager::Get(), &replacement);

        // The first manager is still alive and works.
        std::vector<std::string> log;
        Listener listener{"l", log};
        owned->AddListener(listener.Delegate(), kPaint);
        EXPECT_TRUE(owned->TriggerEvent(std::make_shared<EvtData_Paint>()));
    }
    // The replacement cleared the pointer it held on its way out.
    EXPECT_EQ(IEventManager::Get(), nullptr);

    auto again = std::make_unique<EventManager>("again", true);
    owned.reset(); // not the global one: the pointer stays
    EXPECT_EQ(IEventManager::Get(), again.get());
    again.reset();
    EXPECT_EQ(IEventManager::Get(), nullptr);
}

} // namespace
