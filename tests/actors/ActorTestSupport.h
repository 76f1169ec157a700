#pragma once
// Shared fixtures for the actor and logic tests: a scratch folder of XML files that becomes the
// working directory, a global event manager that records chosen event types, a game logic with
// its factory, and a view that records what the logic does with it.

#include "actors/Actor.h"
#include "actors/ActorFactory.h"
#include "actors/IParticleWorld.h"
#include "actors/TransformComponent.h"
#include "events/EventManager.h"
#include "events/GameTimerDelta.h"
#include "logic/BaseEngineLogic.h"
#include "logic/IEngineView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the test output directory that is the working directory while it lives.
class ScratchFolder {
public:
    ScratchFolder()
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            std::string("actors-") + (info ? std::string(info->test_suite_name()) + "-" + info->name() : "scratch");
        for (char& c : name)
            if (c == '/')
                c = '_';
        path = std::filesystem::path(ENGINE_TEST_OUTPUT_DIR) / name;
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
    ~ScratchFolder() { std::filesystem::current_path(previous); }

    // Writes a file relative to the folder (creating sub-folders) and returns the relative path.
    std::string Write(const std::string& relative, const std::string& text) const
    {
        const auto full = path / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full) << text;
        return relative;
    }

    std::filesystem::path path;

private:
    std::filesystem::path previous;
};

// Keeps every event of the given types that reaches the global event manager.
class EventRecorder {
public:
    EventRecorder(IEventManager& events, std::vector<EventType> types)
        : events(events)
        , types(std::move(types))
    {
        for (EventType type : this->types)
            events.AddListener(MakeDelegate(this, &EventRecorder::OnEvent), type);
    }
    ~EventRecorder()
    {
        for (EventType type : types)
            events.RemoveListener(MakeDelegate(this, &EventRecorder::OnEvent), type);
    }
    void OnEvent(IEventDataPtr event) { received.push_back(std::move(event)); }

    std::vector<IEventDataPtr> received;

private:
    IEventManager& events;
    std::vector<EventType> types;
};

// A game view that remembers what happened to it.
class RecordingView : public IEngineView {
public:
    explicit RecordingView(std::vector<std::string>* log = nullptr, uint32_t type = kHumanViewType)
        : log(log)
        , type(type)
    {}
    HRESULT OnRestore() override
    {
        ++restores;
        return 0;
    }
    HRESULT OnLostDevice() override { return 0; }
    void OnRender(const GameTimerDelta&, std::shared_ptr<CommandList>) override {}
    void OnUpdate(const GameTimerDelta&) override
    {
        ++updates;
        if (log)
            log->push_back("view");
    }
    uint32_t GetType() override { return type; }
    const std::string& GetViewName() override
    {
        static const std::string name = "Recording";
        return name;
    }
    int32_t GetId() override { return viewId; }
    void OnAttach(int32_t id, ActorId actor) override
    {
        viewId = id;
        attachedActor = actor;
    }
    int32_t OnMsgProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }

    std::vector<std::string>* log;
    uint32_t type;
    int32_t viewId = -1;
    ActorId attachedActor = 12345;
    int restores = 0;
    int updates = 0;
    // Filled through the logic's human view access.
    std::vector<std::string> loadedRoots; // name of the node each LoadGame received ("" = document)
    bool sceneVisible = true;
    bool renderEnabled = true;
};

// A particle world that records its calls.
class RecordingParticleWorld : public IParticleWorld {
public:
    void Update(const GameTimerDelta& step) override { steps.push_back(step); }
    void ResolveContacts() override { ++resolves; }
    void RemoveParticle(Particle& particle) override { removed.push_back(&particle); }

    std::vector<GameTimerDelta> steps;
    int resolves = 0;
    std::vector<Particle*> removed;
};

// A global event manager and a game logic with its factory, working in a scratch folder.
class LogicTest : public testing::Test {
protected:
    LogicTest()
    {
        logic->SetActorFactory(logic->CreateActorFactory());
        logic->SetQuitRequest([this](int exitCode) { quitCodes.push_back(exitCode); });
        logic->SetClockReset([this] { ++clockResets; });
        HumanViewAccess access;
        access.create = [this](BaseEngineLogic&) {
            auto view = std::make_shared<RecordingView>();
            createdViews.push_back(view);
            return view;
        };
        access.loadGame = [](IEngineView& view, pugi::xml_node world) {
            static_cast<RecordingView&>(view).loadedRoots.push_back(world.name());
            return true;
        };
        access.setSceneVisible = [](IEngineView& view, bool visible) {
            static_cast<RecordingView&>(view).sceneVisible = visible;
        };
        access.setRenderEnabled = [](IEngineView& view, bool enabled) {
            static_cast<RecordingView&>(view).renderEnabled = enabled;
        };
        logic->SetHumanViewAccess(access);
    }

    // An actor description with the given component elements.
    std::string Description(const std::string& file, const std::string& components) const
    {
        return folder.Write(file, "<Actor type=\"Test\" resource=\"res\">" + components + "</Actor>");
    }

    // Creates an actor from a description holding the component elements, with an optional name.
    std::shared_ptr<Actor> Create(const std::string& components, const std::string& name = "",
                                  const std::string& overrides = "")
    {
        const std::string file = Description("data/actors/a" + std::to_string(++files) + ".xml", components);
        pugi::xml_document document;
        document.load_string(
            ("<Entry" + (name.empty() ? std::string() : " name=\"" + name + "\"") + ">" + overrides + "</Entry>")
                .c_str());
        return logic->CreateActor(file, document.first_child(), nullptr, 0);
    }

    static std::shared_ptr<TransformComponent> TransformOf(const std::shared_ptr<Actor>& actor)
    {
        return actor->GetComponent<TransformComponent>().lock();
    }

    static std::string Place(float x, float y, float z)
    {
        return "<TransformComponent><Position x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" z=\"" +
               std::to_string(z) + "\"/></TransformComponent>";
    }

    ScratchFolder folder;
    EventManager events{"Test Event Mgr", true};
    std::shared_ptr<BaseEngineLogic> logic = std::make_shared<BaseEngineLogic>();
    std::vector<int> quitCodes;
    int clockResets = 0;
    std::vector<std::shared_ptr<RecordingView>> createdViews;
    int files = 0;
};

constexpr GameTimerDelta Tick(int64_t deltaNs, int64_t totalNs = 0)
{
    return GameTimerDelta{deltaNs, totalNs};
}

} // namespace testsupport
