#pragma once
// The game logic: owns the actors (findable by id, name and component type), the views, the
// process manager, the actor factory and the actor animation player; loads world files and runs
// a small state machine, once per tick.

#include "actors/ActorTypes.h"
#include "events/IEventData.h"
#include "logic/IEngineLogic.h"
#include "logic/WorldFileWatcher.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class ActorAnimationPlayer;
class ActorComponent;
class ProcessManager;
class BaseEngineLogic;

// How the logic reaches the human view without depending on its class. A human view
// implementation supplies these (MakeHumanViewAccess() in logic/HumanViewAccess.h is the
// default); tests install their own. Empty members are skipped.
struct HumanViewAccess {
    // A new human view of the given logic, not yet attached.
    std::function<std::shared_ptr<IEngineView>(BaseEngineLogic& logic)> create;
    // The view's LoadGame with the world element (or document) holding its Scene element.
    std::function<bool(IEngineView& view, pugi::xml_node world)> loadGame;
    // Shows or hides the view's scene element.
    std::function<void(IEngineView& view, bool visible)> setSceneVisible;
    // Allows or stops the view's drawing.
    std::function<void(IEngineView& view, bool enabled)> setRenderEnabled;
};

class BaseEngineLogic : public IEngineLogic {
public:
    using Views = std::vector<std::shared_ptr<IEngineView>>;

    BaseEngineLogic();
    ~BaseEngineLogic() override;

    BaseEngineLogic(const BaseEngineLogic&) = delete;
    BaseEngineLogic& operator=(const BaseEngineLogic&) = delete;

    // --- IEngineLogic
    std::weak_ptr<Actor> GetActor(ActorId id) override;
    std::shared_ptr<Actor> CreateActor(const std::string& actorResource, pugi::xml_node overrides,
                                       const DirectX::XMFLOAT4X4* initialTransform, ActorId serverActorId) override;
    std::shared_ptr<Actor> CreateActor(const std::string& actorResource, pugi::xml_node overrides,
                                       DirectX::XMMATRIX initialTransform, ActorId serverActorId) override;
    void DestroyActor(ActorId id) override;
    bool LoadGame(const std::string& path) override;
    void OnUpdate(const GameTimerDelta& timing) override;
    void ChangeState(LogicState newState) override;
    void MoveActor(ActorId id, const DirectX::XMFLOAT4X4& transform) override;
    void MoveActor(ActorId id, DirectX::XMMATRIX transform) override;
    std::shared_ptr<IParticleWorld> GetParticleWorld() override;
    void AddView(std::shared_ptr<IEngineView> view, ActorId actorId) override;
    void RemoveView(std::shared_ptr<IEngineView> view) override;
    std::weak_ptr<Actor> GetActorByName(const std::string& name) override;
    // The actor of that name, or an empty pointer; for per-tick look-ups (no reference counting).
    const std::shared_ptr<Actor>& FindActorByName(const std::string& name) const;
    const std::unordered_set<ActorId>& GetActorsWithComponent(ComponentId componentId) override;
    bool HasComponentType(ComponentId componentId) override;
    void ModifyActor(ActorId id, pugi::xml_node overrides) override;
    bool LoadGame(const std::string& path, std::shared_ptr<IEngineView> view) override;
    std::unique_ptr<ActorFactory> CreateActorFactory() override;
    bool LoadGameDelegate(pugi::xml_node world) override;
    void RegisterEventTypes() override;

    // --- Event handlers (the engine subscribes them; the destructor unsubscribes them)
    void RequestDestroyActorDelegate(IEventDataPtr event);
    void RequestNewActorDelegate(IEventDataPtr event);
    void MoveActorDelegate(IEventDataPtr event);
    void EnvironmentLoadedDelegate(IEventDataPtr event);

    // --- Further access
    void SetActorFactory(std::unique_ptr<ActorFactory> factory);
    ActorFactory* GetActorFactory() const { return actorFactory.get(); }
    void SetParticleWorld(std::shared_ptr<IParticleWorld> world) { particleWorld = std::move(world); }
    const Views& GetViews() const { return views; }
    const std::unordered_map<ActorId, std::shared_ptr<Actor>>& GetActors() const { return actors; }
    LogicState GetState() const { return state; }
    int64_t GetLifetime() const { return lifetime; }
    ProcessManager& GetProcessManager() { return *processManager; }
    const std::shared_ptr<ActorAnimationPlayer>& GetAnimationPlayer() const { return animationPlayer; }
    // A uniform draw from [0, 1).
    float NextRandom() { return randomDistribution(random); }
    // Restarts the draws from a fixed seed (a replayed run then draws the same numbers).
    void SeedRandom(uint32_t seed) { random.seed(seed); }
    // The world the main-menu state loads, relative to the working directory.
    void SetMainMenuWorld(std::string path) { mainMenuWorld = std::move(path); }
    const std::string& GetMainMenuWorld() const { return mainMenuWorld; }

    // Replaces the way human views are created and reached.
    void SetHumanViewAccess(HumanViewAccess access) { humanViews = std::move(access); }
    // Replaces what the world-loading sequence calls to restart the application clock.
    void SetClockReset(std::function<void()> reset) { resetClock = std::move(reset); }
    // Replaces what ends the run when main_menu.xml cannot be loaded (default: PostQuitMessage).
    void SetQuitRequest(std::function<void(int exitCode)> quit) { postQuit = std::move(quit); }
    // Why the last LoadGame returned false ("" after a successful load).
    const std::string& GetLastLoadError() const { return lastLoadError; }

    // --- Live reload of the world the run shows (the debug UI turns it on)
    // While on, the files the world with a World root was built from are checked about once a
    // second; when one has changed, the world is built again from them (ReloadWorld).
    void EnableLiveReload(bool enable);
    bool IsLiveReloadEnabled() const { return watcher != nullptr; }
    // Builds the world again from its file, the way the first load did. A world that cannot be
    // read or whose actors cannot all be built leaves the running one as it is; the message
    // names what failed. Actors keep the ids of the running ones of the same name.
    bool ReloadWorld();
    // The world file the run shows ("" before a load) and how it was when that world was built.
    const std::string& GetWorldPath() const { return worldPath; }
    const FileStamp& GetWorldStamp() const { return worldStamp; }
    // The program wrote the world file itself (a save): the running world is what it holds.
    void NoteWorldFileWritten() { worldStamp = StampFile(worldPath); }
    // Counts the worlds built: a menu that shows an actor selects it again when this changes.
    uint32_t GetWorldGeneration() const { return worldGeneration; }
    // The files being watched (empty while live reload is off).
    std::vector<std::string> GetWatchedFiles() const;

private:
    // Creates one actor per child of actorsElement; a child whose XML holds a bad value is
    // reported on stderr and skipped.
    void CreateWorldActors(pugi::xml_node actorsElement, const std::string& worldPath);
    void LoadActorAnimations(pugi::xml_node animations, const std::string& worldPath);
    bool ParseWorldFile(const std::string& path, pugi::xml_document& document);
    // The human views' scene settings, the animations and the delegate, after the actors.
    bool ApplyWorldSettings(pugi::xml_node world, const std::string& path);
    // The actors of a reload, built beside the running ones; "" when all were built, else why not
    // (the running world is then back as it was).
    std::string RebuildWorldActors(pugi::xml_node actorsElement, const std::string& path);
    void WatchWorldFiles(pugi::xml_node world);
    void StartWorldLoadingSequence();

    int64_t lifetime = 0;
    Views views;
    std::unique_ptr<ProcessManager> processManager;
    std::unique_ptr<ActorFactory> actorFactory;
    std::shared_ptr<IParticleWorld> particleWorld;
    std::shared_ptr<ActorAnimationPlayer> animationPlayer;
    std::mt19937 random;
    std::uniform_real_distribution<float> randomDistribution{0.0f, 1.0f};
    std::unordered_map<ActorId, std::shared_ptr<Actor>> actors;
    std::unordered_map<ComponentId, std::unordered_set<ActorId>> componentActors;
    std::unordered_map<std::string, std::shared_ptr<Actor>> actorsByName;
    LogicState state = LogicState::Initialising;
    std::string mainMenuWorld = "main_menu.xml";

    HumanViewAccess humanViews;
    std::function<void()> resetClock;
    std::function<void(int)> postQuit;
    std::string lastLoadError;
    std::string worldPath;
    FileStamp worldStamp;
    uint32_t worldGeneration = 0;
    std::unique_ptr<WorldFileWatcher> watcher;
    // Reused by OnUpdate so that a tick does not allocate.
    std::vector<ActorId> updateIds;
};
