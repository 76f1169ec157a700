/*
 * Keeps the actor tables, views and queued processes of a running game and moves them all forward
 * once per tick. World files are parsed with pugixml; each element under Actors goes through
 * CreateActor, which keeps the id, name and component-type tables in step, and the views and
 * animations are configured after that. OnUpdate drives everything in a fixed order and also
 * triggers live reloads and the first change of state. An actor factory has to be set before any
 * actor can be created. Event handlers at the end turn queued requests into the same calls that
 * the loaders use.
 */
#include "logic/BaseEngineLogic.h"

#include "actors/Actor.h"
#include "actors/ActorAnimationPlayer.h"
#include "actors/ActorFactory.h"
#include "actors/IParticleWorld.h"
#include "actors/TransformComponent.h"
#include "actors/XmlValueReaders.h"
#include "app/Application.h"
#include "events/DelayProcess.h"
#include "events/EventTypeRegistry.h"
#include "events/Events.h"
#include "events/ExecProcess.h"
#include "events/GameTimerDelta.h"
#include "events/IEventManager.h"
#include "events/ProcessManager.h"
#include "logic/HumanViewAccess.h"
#include "logic/IEngineView.h"
#include "logic/WorldAssets.h"

#include <windows.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace {

// Times here are in nanoseconds, the unit of GameTimerDelta::deltaTime, so 16'000'000 is 16 ms.
constexpr int64_t kParticleStepLimit = 16'000'000;    // 16 ms
constexpr int64_t kWorldLoadingDelay = 2'000'000'000; // 2 s
const char* const kGameWorld = "World.xml";

// Runs one step of reading XML; a bad value in it (what the value readers throw) is handed
// to `report` as text, so that the caller skips that one actor or track and goes on.
template <class Step, class Report>
void SkipOnBadXmlValue(Step&& step, Report&& report)
{
    // Just these two exception types are turned into a message. Any other exception passes through
    // to the caller; ChangeState and the loading sequence catch std::exception around LoadGame for
    // that reason.
    try {
        step();
    } catch (const std::invalid_argument& error) {
        report(DescribeXmlValueError(error));
    } catch (const std::out_of_range& error) {
        report(DescribeXmlValueError(error));
    }
}

} // namespace

// The actor factory and particle world stay empty here, and CreateActor returns an empty pointer
// until SetActorFactory has been called. The clock reset looks the application up when it is
// called, not now, so the logic can be constructed before an Application exists.
BaseEngineLogic::BaseEngineLogic()
    : processManager(std::make_unique<ProcessManager>())
    , random(std::random_device{}())
    , postQuit([](int exitCode) { PostQuitMessage(exitCode); })
{
    animationPlayer = std::make_shared<ActorAnimationPlayer>(*this);
    resetClock = [] {
        if (Application* application = Application::Get())
            application->GetTimer().Reset();
    };
    humanViews = MakeHumanViewAccess();
}

// Views go first, then every actor gets Destroy() while the tables still hold all of them, and
// only then are the references dropped. The process manager goes last; its loading steps capture
// this object by raw pointer, so they must not run after it is gone.
BaseEngineLogic::~BaseEngineLogic()
{
    views.clear();
    for (auto& [id, actor] : actors)
        actor->Destroy();
    actors.clear();
    actorsByName.clear();
    componentActors.clear();

    // Each delegate is rebuilt from the same object and method as the subscription it removes.
    // Without an event manager there is nothing to unsubscribe from.
    if (IEventManager* events = IEventManager::Get()) {
        events->RemoveListener(MakeDelegate(this, &BaseEngineLogic::RequestDestroyActorDelegate),
                               EvtData_Request_Destroy_Actor::sk_EventType);
        events->RemoveListener(MakeDelegate(this, &BaseEngineLogic::RequestNewActorDelegate),
                               EvtData_Request_New_Actor::sk_EventType);
        events->RemoveListener(MakeDelegate(this, &BaseEngineLogic::MoveActorDelegate),
                               EvtData_Move_Actor::sk_EventType);
        events->RemoveListener(MakeDelegate(this, &BaseEngineLogic::EnvironmentLoadedDelegate),
                               EvtData_Environment_Loaded::sk_EventType);
    }

    animationPlayer.reset();
    particleWorld.reset();
    actorFactory.reset();
    processManager.reset();
}

// ---------------------------------------------------------------------------
// Actors

std::weak_ptr<Actor> BaseEngineLogic::GetActor(ActorId id)
{
    auto found = actors.find(id);
    if (found == actors.end())
        return {};
    return found->second;
}

// Builds the actor through the factory and enters it in all three tables. The result is empty when
// there is no factory, when the requested id is taken or when the factory builds nothing. A
// serverActorId of 0 means that no particular id is requested, so the first check is skipped. An
// exception from the factory leaves the tables untouched, because they are filled only afterwards.
std::shared_ptr<Actor> BaseEngineLogic::CreateActor(const std::string& actorResource, pugi::xml_node overrides,
                                                    const DirectX::XMFLOAT4X4* initialTransform, ActorId serverActorId)
{
    if (!actorFactory)
        return {};
    // Two live actors must never share an id: the second would replace the first in the table.
    if (serverActorId != 0 && actors.count(serverActorId))
        return {};
    std::shared_ptr<Actor> actor = actorFactory->CreateActor(actorResource, overrides, initialTransform, serverActorId);
    if (!actor)
        return {};
    // For example, an actor was requested with id 7 and the factory's own numbering later arrives
    // at 7. The newcomer is destroyed directly, since DestroyActor(7) would remove the actor that
    // already holds the id.
    if (actors.count(actor->GetId())) {
        // The counter reached an id that was requested earlier.
        actor->Destroy();
        return {};
    }

    actors.emplace(actor->GetId(), actor);
    // The first live actor of a name keeps the entry, because try_emplace does not replace it.
    // Later ones are reachable by id and component type only. "NoName" marks an unnamed actor and
    // is not indexed.
    if (actor->GetName() != "NoName")
        actorsByName.try_emplace(actor->GetName(), actor);
    for (const auto& [componentId, component] : actor->GetComponents())
        componentActors[componentId].insert(actor->GetId());
    return actor;
}

std::shared_ptr<Actor> BaseEngineLogic::CreateActor(const std::string& actorResource, pugi::xml_node overrides,
                                                    DirectX::XMMATRIX initialTransform, ActorId serverActorId)
{
    DirectX::XMFLOAT4X4 transform;
    DirectX::XMStoreFloat4x4(&transform, initialTransform);
    return CreateActor(actorResource, overrides, &transform, serverActorId);
}

// Removes the actor from the name and type tables, then calls Destroy(), and drops the id entry
// last, so the id can still be looked up during Destroy(). An unknown id is ignored.
void BaseEngineLogic::DestroyActor(ActorId id)
{
    auto found = actors.find(id);
    if (found == actors.end())
        return;
    // This copy keeps the actor alive until the function returns, even though the tables let go of
    // it on the way.
    const std::shared_ptr<Actor> actor = found->second;

    // Another actor of the same name may own the entry; leave it alone then.
    if (actor->GetName() != "NoName") {
        auto named = actorsByName.find(actor->GetName());
        if (named != actorsByName.end() && named->second == actor)
            actorsByName.erase(named);
    }
    for (const auto& [componentId, component] : actor->GetComponents()) {
        // The id leaves the set, but an emptied set stays in the table. HasComponentType therefore
        // remains true, and GetActorsWithComponent returns an empty set instead of throwing.
        auto holders = componentActors.find(componentId);
        if (holders != componentActors.end())
            holders->second.erase(id);
    }
    actor->Destroy();
    // Erased by id because the iterator found above could be invalid by now if Destroy() changed
    // the table.
    actors.erase(id);
}

void BaseEngineLogic::ModifyActor(ActorId id, pugi::xml_node overrides)
{
    if (!actorFactory)
        return;
    auto found = actors.find(id);
    if (found == actors.end())
        return;
    const std::shared_ptr<Actor> actor = found->second;
    // The overrides go to the factory, which works on the live actor. Re-inserting ids that are
    // already indexed has no effect, as the holders are sets.
    actorFactory->ModifyActor(actor, overrides);
    // Components added by the overrides become findable by type too.
    for (const auto& [componentId, component] : actor->GetComponents())
        componentActors[componentId].insert(id);
}

void BaseEngineLogic::MoveActor(ActorId id, const DirectX::XMFLOAT4X4& transform)
{
    auto found = actors.find(id);
    if (found == actors.end())
        return;
    // An actor without a transform component is left alone, just like an unknown id.
    if (auto transformComponent = found->second->GetComponent<TransformComponent>().lock())
        transformComponent->SetWorld(transform);
}

void BaseEngineLogic::MoveActor(ActorId id, DirectX::XMMATRIX transform)
{
    DirectX::XMFLOAT4X4 matrix;
    DirectX::XMStoreFloat4x4(&matrix, transform);
    MoveActor(id, matrix);
}

std::weak_ptr<Actor> BaseEngineLogic::GetActorByName(const std::string& name)
{
    return FindActorByName(name);
}

// Returns a reference to avoid touching the reference count. For a missing name it refers to a
// static empty pointer, so it does not dangle; for a found one it is valid only until that name's
// entry is erased, so copy it to keep the actor longer.
const std::shared_ptr<Actor>& BaseEngineLogic::FindActorByName(const std::string& name) const
{
    static const std::shared_ptr<Actor> none;
    auto found = actorsByName.find(name);
    return found == actorsByName.end() ? none : found->second;
}

// Throws for a component type that no actor has held so far, so check HasComponentType first when
// that is possible. A type whose actors are all gone yields an empty set.
const std::unordered_set<ActorId>& BaseEngineLogic::GetActorsWithComponent(ComponentId componentId)
{
    auto found = componentActors.find(componentId);
    if (found == componentActors.end())
        throw std::out_of_range("invalid unordered_map<K, T> key");
    return found->second;
}

bool BaseEngineLogic::HasComponentType(ComponentId componentId)
{
    return componentActors.count(componentId) != 0;
}

std::shared_ptr<IParticleWorld> BaseEngineLogic::GetParticleWorld()
{
    return particleWorld;
}

std::unique_ptr<ActorFactory> BaseEngineLogic::CreateActorFactory()
{
    return std::make_unique<ActorFactory>();
}

void BaseEngineLogic::SetActorFactory(std::unique_ptr<ActorFactory> factory)
{
    // The previous factory is destroyed here. An empty pointer is accepted and turns actor
    // creation off.
    actorFactory = std::move(factory);
    if (actorFactory)
        actorFactory->SetLogic(this);
}

// ---------------------------------------------------------------------------
// Views

void BaseEngineLogic::AddView(std::shared_ptr<IEngineView> view, ActorId actorId)
{
    if (!view)
        return;
    // The id is the position the view is about to take, so it has to be read before push_back: the
    // first view gets 0. The view is already in the list when OnAttach and OnRestore run.
    const auto viewId = static_cast<int32_t>(views.size());
    views.push_back(view);
    view->OnAttach(viewId, actorId);
    view->OnRestore();
}

void BaseEngineLogic::RemoveView(std::shared_ptr<IEngineView> view)
{
    // Removes every entry equal to the pointer and keeps the order of the rest. A view that is not
    // in the list changes nothing.
    views.erase(std::remove(views.begin(), views.end(), view), views.end());
}

// ---------------------------------------------------------------------------
// World files

bool BaseEngineLogic::ParseWorldFile(const std::string& path, pugi::xml_document& document)
{
    // On failure the error text holds the path, the parser's description and the byte offset.
    // Success clears the text, so callers that find a later problem, such as a missing World
    // element, must set it after this call.
    const pugi::xml_parse_result result = document.load_file(path.c_str());
    if (!result) {
        lastLoadError = path + ": " + result.description() + " (at byte " + std::to_string(result.offset) + ")";
        return false;
    }
    lastLoadError.clear();
    return true;
}

void BaseEngineLogic::CreateWorldActors(pugi::xml_node actorsElement, const std::string& worldPath)
{
    // A missing Actors element is a null node in pugixml, whose first_child() is null too, so the
    // loop simply does not run. Comments and text between the elements are passed over by the type
    // check.
    for (pugi::xml_node entry = actorsElement.first_child(); entry; entry = entry.next_sibling()) {
        if (entry.type() != pugi::node_element)
            continue;
        const std::string resource = entry.attribute("resource").value();
        // The world entry itself serves as the overrides for the resource it names. No transform
        // and id 0 are passed, so the factory picks the id.
        SkipOnBadXmlValue([&] { CreateActor(resource, entry, nullptr, 0); },
                          [&](const std::string& why) {
                              std::cerr << worldPath << ": skipped actor \"" << entry.attribute("name").value()
                                        << "\" (" << resource << "): " << why << '\n';
                          });
    }
}

void BaseEngineLogic::LoadActorAnimations(pugi::xml_node animations, const std::string& worldPath)
{
    // A missing TotalTimeSec counts as 0. It is set before the tracks are read, and a track with a
    // bad value does not stop the ones after it.
    animationPlayer->SetTotalTimeSec(animations.attribute("TotalTimeSec").as_float(0.0f));
    for (pugi::xml_node child = animations.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        SkipOnBadXmlValue([&] { animationPlayer->LoadActorTrack(child); },
                          [&](const std::string& why) {
                              std::cerr << worldPath << ": skipped animation of \""
                                        << child.child("AnimationForActorName").text().get() << "\": " << why << '\n';
                          });
    }
}

// Loads a world whose root is a World element and records it as the one that live reload follows.
// Actors that already exist are kept; the new ones are added beside them. The path, stamp and
// generation are recorded even when the delegate returns false, because the actors have been
// created by then.
bool BaseEngineLogic::LoadGame(const std::string& path)
{
    pugi::xml_document document;
    if (!ParseWorldFile(path, document))
        return false;
    const pugi::xml_node world = document.child("World");
    if (!world) {
        lastLoadError = path + ": no World element";
        return false;
    }

    // Taken before the actors are built, so a save made during the build is not recorded as the
    // state this world came from.
    const FileStamp stamp = StampFile(path);
    CreateWorldActors(world.child("Actors"), path);
    const bool loaded = ApplyWorldSettings(world, path);
    worldPath = path;
    worldStamp = stamp;
    ++worldGeneration;
    // Must follow the assignment of worldPath and the creation of the actors, since both are used
    // to collect the files.
    if (watcher)
        WatchWorldFiles(world);
    return loaded;
}

// The return value comes from LoadGameDelegate alone; what the views' loadGame returns is ignored.
bool BaseEngineLogic::ApplyWorldSettings(pugi::xml_node world, const std::string& path)
{
    if (humanViews.loadGame) {
        // Iterating over a copy keeps the loop valid if a view is added or removed while the
        // settings are applied.
        const Views current = views;
        for (const auto& view : current) {
            if (view->GetType() == kHumanViewType)
                humanViews.loadGame(*view, world);
        }
    }

    // Without this element the animation player keeps what it had, which is why ReloadWorld clears
    // the tracks before coming here.
    if (pugi::xml_node animations = world.child("Scene").child("ActorAnimations"))
        LoadActorAnimations(animations, path);

    return LoadGameDelegate(world);
}

// Loads a file with Actors at its top level for a view that need not be attached yet. It leaves
// worldPath, worldStamp and worldGeneration alone, so live reload does not follow a world loaded
// this way.
bool BaseEngineLogic::LoadGame(const std::string& path, std::shared_ptr<IEngineView> view)
{
    pugi::xml_document document;
    if (!ParseWorldFile(path, document))
        return false;

    CreateWorldActors(document.child("Actors"), path);

    // This form keeps its Scene element at the top level, so the view reads the document.
    if (view && humanViews.loadGame)
        humanViews.loadGame(*view, document);

    return LoadGameDelegate(document);
}

// The default accepts any world. An override that returns false makes either form of LoadGame
// report failure.
bool BaseEngineLogic::LoadGameDelegate(pugi::xml_node)
{
    return true;
}

// ---------------------------------------------------------------------------
// Live reload

void BaseEngineLogic::EnableLiveReload(bool enable)
{
    // Turning it off drops the watcher and its file list. Turning it on twice keeps the existing
    // watcher.
    if (!enable) {
        watcher.reset();
        return;
    }
    if (watcher)
        return;
    watcher = std::make_unique<WorldFileWatcher>();
    // A world loaded already is watched from now on.
    if (!worldPath.empty()) {
        pugi::xml_document document;
        // Parsed directly and not through ParseWorldFile, so lastLoadError stays as it was. If the
        // file cannot be read now, watching starts with the next load of a World file.
        if (document.load_file(worldPath.c_str()))
            WatchWorldFiles(document.child("World"));
    }
}

std::vector<std::string> BaseEngineLogic::GetWatchedFiles() const
{
    return watcher ? watcher->GetFiles() : std::vector<std::string>{};
}

void BaseEngineLogic::WatchWorldFiles(pugi::xml_node world)
{
    // The caller must make sure that a watcher exists. Passing lifetime puts the watcher on the
    // same clock that OnUpdate later hands to Poll.
    watcher->Watch(CollectWorldFiles(worldPath, world.child("Actors"), actors), lifetime);
}

// Parses the file first and touches the running actors only once it holds a World element. Each
// failure becomes a text, and an empty text means that every actor was built. Only then are the
// animations replaced, the settings applied and the generation raised.
bool BaseEngineLogic::ReloadWorld()
{
    if (worldPath.empty())
        return false;
    const std::string path = worldPath;
    // Has to come before the rebuild, because the new actors ask for their assets while they are
    // being built.
    if (watcher)
        ForgetChangedAssets(watcher->GetChanged());

    // Taken before parsing, so an edit that arrives in between is not mistaken for the content
    // that was loaded.
    const FileStamp stamp = StampFile(path);
    pugi::xml_document document;
    std::string failure;
    if (!ParseWorldFile(path, document))
        failure = lastLoadError;
    else if (!document.child("World"))
        failure = path + ": no World element";
    else
        failure = RebuildWorldActors(document.child("World").child("Actors"), path);
    if (!failure.empty()) {
        std::cerr << "The world was not reloaded (the running one stays): " << failure << '\n';
        // Tried again when a file changes next.
        if (watcher)
            watcher->Rebase();
        return false;
    }

    const pugi::xml_node world = document.child("World");
    animationPlayer->ClearTracks();
    ApplyWorldSettings(world, path);
    worldStamp = stamp;
    ++worldGeneration;
    std::string changed;
    if (watcher) {
        // The changed names must be read before WatchWorldFiles hands the watcher a new set of
        // files. They are joined with commas, so two changes read as "a.xml, b.xml".
        for (const std::string& file : watcher->GetChanged())
            changed += (changed.empty() ? "" : ", ") + file;
        WatchWorldFiles(world);
    }
    std::cout << "Reloaded " << path << (changed.empty() ? "" : " after a change to " + changed) << std::endl;
    return true;
}

// Works like a transaction: the three running tables are set aside, the new actors fill empty
// ones, and at the end either the old tables return or the old actors are destroyed. Unlike
// CreateWorldActors, which skips a bad entry, this stops at the first one that fails.
std::string BaseEngineLogic::RebuildWorldActors(pugi::xml_node actorsElement, const std::string& path)
{
    // The running world steps aside but stays alive, so that its models are still cached when
    // the new actors ask for them, and comes back as it was when the new one cannot be built.
    auto runningActors = std::move(actors);
    // A moved-from container is valid but its content is unspecified, hence the explicit clear()
    // calls below. Empty tables also let CreateActor accept ids that the running actors still
    // hold.
    auto runningNames = std::move(actorsByName);
    auto runningTypes = std::move(componentActors);
    actors.clear();
    actorsByName.clear();
    componentActors.clear();
    std::unordered_map<std::string, ActorId> idsByName;
    for (const auto& [name, actor] : runningNames)
        idsByName.emplace(name, actor->GetId());

    std::string failure;
    for (pugi::xml_node entry = actorsElement.first_child(); entry && failure.empty(); entry = entry.next_sibling()) {
        if (entry.type() != pugi::node_element)
            continue;
        const std::string name = entry.attribute("name").value();
        const std::string resource = entry.attribute("resource").value();
        const std::string what = "actor \"" + name + "\" (" + resource + ")";
        // The actor of the same name keeps its id, and with it a menu's selection.
        ActorId id = 0;
        // Each id is handed out once. If the running "Door" has id 5 and the file now lists two
        // actors named "Door", the first gets 5 and the second passes 0, leaving the choice to the
        // factory.
        if (auto same = idsByName.find(name); same != idsByName.end()) {
            id = same->second;
            idsByName.erase(same);
        }
        std::shared_ptr<Actor> actor;
        SkipOnBadXmlValue([&] { actor = CreateActor(resource, entry, nullptr, id); },
                          [&](const std::string& why) { failure = path + ": " + what + ": " + why; });
        // Here an empty result counts as a failure even without an exception, for example when the
        // factory builds nothing.
        if (failure.empty() && !actor)
            failure = path + ": " + what + " could not be built (see the message above, if any)";
    }

    if (!failure.empty()) {
        // The ids are collected first because DestroyActor erases from the table, which would
        // invalidate the iterator of a loop over it.
        std::vector<ActorId> built;
        for (const auto& [id, actor] : actors)
            built.push_back(id);
        for (ActorId id : built)
            DestroyActor(id);
        // Types met during the failed attempt stay known, with no holders. try_emplace leaves the
        // sets of the running actors untouched.
        for (const auto& [type, holders] : componentActors)
            runningTypes.try_emplace(type);
        actors = std::move(runningActors);
        actorsByName = std::move(runningNames);
        componentActors = std::move(runningTypes);
        return failure;
    }
    // Component types stay known after their last actor is gone.
    for (const auto& [type, holders] : runningTypes)
        componentActors.try_emplace(type);
    // Destroy() is called on the old actors directly: the id table now belongs to the new world,
    // so DestroyActor with a reused id would hit the replacement.
    for (const auto& [id, actor] : runningActors)
        actor->Destroy();
    return {};
}

// ---------------------------------------------------------------------------
// Tick and states

void BaseEngineLogic::OnUpdate(const GameTimerDelta& timing)
{
    // Time advances first, as the watcher is polled with it. Processes and a possible reload come
    // before the actors' update, so actors they create are already updated in this same tick.
    lifetime += timing.deltaTime;
    processManager->UpdateProcesses(timing);
    // Between its checks (once a second) the watcher only compares the time.
    if (watcher && watcher->Poll(lifetime))
        ReloadWorld();

    // The view is added before the state changes, because loading the menu world passes its
    // settings to the human views already in the list. ChangeState leaves Initialising, so this
    // branch is not taken again on the next tick.
    if (state == LogicState::Initialising) {
        if (humanViews.create) {
            if (std::shared_ptr<IEngineView> view = humanViews.create(*this))
                AddView(view, 0);
        }
        ChangeState(LogicState::MainMenu);
    } else if (state == LogicState::Running && particleWorld) {
        // Caps the particle step: after a 50 ms tick the particles advance 16 ms and the remaining
        // 34 ms are dropped, while a 10 ms tick passes unchanged. The rest of the tick still uses
        // the full timing.
        GameTimerDelta step = timing;
        if (step.deltaTime > kParticleStepLimit)
            step = GameTimerDelta{kParticleStepLimit, kParticleStepLimit};
        particleWorld->Update(step);
        particleWorld->ResolveContacts();
    }

    // Components may create or destroy actors (and add components) while they update, so walk
    // a snapshot of the ids and of each actor's component list. The list is never changed in
    // place, and the components it holds keep their actor alive.
    updateIds.clear();
    for (const auto& [id, actor] : actors)
        updateIds.push_back(id);
    for (ActorId id : updateIds) {
        // Looked up again because an earlier actor's update may have destroyed this one. Actors
        // created during the loop are not in the id list and wait for the next tick.
        auto found = actors.find(id);
        if (found == actors.end())
            continue;
        const Actor::ComponentList components = found->second->GetComponentList();
        for (const auto& component : *components)
            component->Update(timing);
    }

    // A copy, so a view may add or remove views during its own update without breaking the loop.
    const Views current = views;
    for (const auto& view : current)
        view->OnUpdate(timing);

    animationPlayer->Update(timing);
}

// Does the work of entering the state and records the state last, so GetState() still returns the
// old one while the menu world loads. A failed menu load asks the program to quit, but the state
// is set all the same. Entering LoadingWorld only queues processes; the loading happens in later
// process updates.
void BaseEngineLogic::ChangeState(LogicState newState)
{
    if (newState == LogicState::MainMenu) {
        bool loaded = false;
        try {
            loaded = LoadGame(mainMenuWorld);
        } catch (const std::exception& error) {
            lastLoadError = mainMenuWorld + ": " + DescribeXmlValueError(error);
        }
        if (!loaded) {
            std::cerr << "The main menu world could not be loaded: " << lastLoadError << '\n';
            if (postQuit)
                postQuit(0);
        }
    } else if (newState == LogicState::LoadingWorld) {
        StartWorldLoadingSequence();
    }
    state = newState;
}

// Builds a chain of four steps: hide the scene, wait, load the world, announce it. The steps
// capture this object by raw pointer and are attached to the process manager that it owns.
void BaseEngineLogic::StartWorldLoadingSequence()
{
    auto hideScene = std::make_shared<ExecProcess>([this] {
        for (const auto& view : views) {
            if (view->GetType() == kHumanViewType) {
                if (humanViews.setSceneVisible)
                    humanViews.setSceneVisible(*view, false);
                // Only the first human view is hidden.
                break;
            }
        }
        return true;
    });
    // With ticks of 16 ms, the 2 s delay lasts about 125 ticks.
    auto wait = std::make_shared<DelayProcess>(kWorldLoadingDelay, [](const GameTimerDelta&, float) { return true; });
    auto loadWorld = std::make_shared<ExecProcess>([this] {
        // Without a create function the world is still loaded, just with no view. Otherwise
        // LoadGame fills the view before it is attached.
        std::shared_ptr<IEngineView> view = humanViews.create ? humanViews.create(*this) : nullptr;
        bool loaded = false;
        try {
            loaded = LoadGame(kGameWorld, view);
        } catch (const std::exception& error) {
            lastLoadError = std::string(kGameWorld) + ": " + DescribeXmlValueError(error);
        }
        if (!loaded) {
            // Failing here stops the chain: the clock is not reset and no load is announced.
            std::cerr << "The world could not be loaded: " << lastLoadError << '\n';
            return false;
        }
        if (view) {
            // Drawing is switched off before AddView, so the view joins the list with its drawing
            // already stopped.
            if (humanViews.setRenderEnabled)
                humanViews.setRenderEnabled(*view, false);
            AddView(view, 0);
        }
        return true;
    });
    auto announce = std::make_shared<ExecProcess>([this] {
        // The clock is reset before the event goes out, so the listeners already run on the
        // restarted clock.
        if (resetClock)
            resetClock();
        if (IEventManager* events = IEventManager::Get())
            events->TriggerEvent(std::make_shared<EvtData_Environment_Loaded>());
        return true;
    });
    // The children are attached in the order in which they are to run, and the head is handed to
    // the manager once the chain is complete.
    hideScene->AttachChild(wait);
    hideScene->AttachChild(loadWorld);
    hideScene->AttachChild(announce);
    processManager->AttachProcess(hideScene);
}

// ---------------------------------------------------------------------------
// Events

void BaseEngineLogic::RegisterEventTypes()
{
    RegisterEventType<EvtData_Request_New_Actor>();
}

void BaseEngineLogic::RequestDestroyActorDelegate(IEventDataPtr event)
{
    // The cast is unchecked, here and in the handlers below, so each handler must be subscribed
    // only to its own event type.
    auto request = std::static_pointer_cast<EvtData_Request_Destroy_Actor>(event);
    DestroyActor(request->actorId);
}

void BaseEngineLogic::RequestNewActorDelegate(IEventDataPtr event)
{
    auto request = std::static_pointer_cast<EvtData_Request_New_Actor>(event);
    // A bad value in the actor's XML is reported here, so it does not reach whoever dispatched the
    // event.
    SkipOnBadXmlValue(
        [&] {
            // The null node means that there are no overrides. A null transform tells the factory
            // that the request carried none.
            CreateActor(request->actorResource, pugi::xml_node(),
                        request->hasInitialTransform ? &request->initialTransform : nullptr, request->serverActorId);
        },
        [&](const std::string& why) { std::cerr << request->actorResource << ": actor not created: " << why << '\n'; });
}

void BaseEngineLogic::MoveActorDelegate(IEventDataPtr event)
{
    auto request = std::static_pointer_cast<EvtData_Move_Actor>(event);
    // A request for an actor that is already gone has no effect.
    MoveActor(request->actorId, request->transform);
}

void BaseEngineLogic::EnvironmentLoadedDelegate(IEventDataPtr) {}
