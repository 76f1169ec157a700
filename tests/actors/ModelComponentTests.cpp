// The mesh and skinned-mesh components on the stand-in device: one import per model path
// shared by every actor of the path, the cache released by the last user, a failed import
// refused and retried, and skinned clones posed by the component that imported the model.

#include "tests/assets/ModelFixtures.h"
#include "tests/d3d12/FrameworkTestDevice.h"

#include "actors/Actor.h"
#include "actors/ActorFactory.h"
#include "actors/AnimationComponent.h"
#include "actors/MeshComponent.h"
#include "assets/SkinnedData.h"
#include "d3d12/StructuredBuffer.h"
#include "d3d12/TextureCache.h"
#include "events/EventManager.h"
#include "events/GameTimerDelta.h"
#include "logic/BaseEngineLogic.h"
#include "logic/Engine.h"
#include "logic/HumanView.h"
#include "logic/ScreenElementScene.h"
#include "render/IRenderer.h"
#include "scene/CameraNode.h"
#include "scene/MeshManager.h"
#include "scene/MeshNode.h"

#include <cmath>
#include <filesystem>
#include <functional>

using namespace DirectX;

namespace {

// A renderer that offers the test device for model uploads.
class DeviceRenderer final : public IRenderer {
public:
    explicit DeviceRenderer(std::shared_ptr<Device> device)
        : device(std::move(device))
    {}
    bool Initialize(std::shared_ptr<WindowSurface>) override { return true; }
    void SetBackgroundColor(uint8_t, uint8_t, uint8_t, uint8_t) override {}
    void SetBackgroundColor(float, float, float, float) override {}
    std::array<float, 4> GetBackgroundColor() const override { return {}; }
    HRESULT OnRestore() override { return S_OK; }
    void Shutdown() override {}
    bool PreRender(const std::shared_ptr<CommandList>&) override { return false; }
    bool Present() override { return true; }
    bool PostRender() override { return true; }
    std::shared_ptr<WindowSurface> GetWindow() const override { return nullptr; }
    // The return type is a reference, so there is no null to hand back as GetWindow does; throwing
    // makes a test that reaches for a render target fail at once.
    RenderTarget& GetRenderTarget() override { throw std::logic_error("no render target"); }
    uint32_t GetWidth() const override { return 0; }
    uint32_t GetHeight() const override { return 0; }
    std::shared_ptr<Device> GetDevice() const override { return device; }

private:
    std::shared_ptr<Device> device;
};

// Engine keeps its renderer and options out of reach of outside code; deriving from it lets a test
// put in a renderer directly, without opening a window or running the engine's own start-up.
class TestEngine : public Engine {
public:
    // Views made for this engine get no debug menus.
    TestEngine() { options.debugUI = false; }
    void UseRenderer(std::shared_ptr<IRenderer> newRenderer) { renderer = std::move(newRenderer); }
};

// Fixture for tests that need components with real model imports but no view. SetUp makes the
// engine global and gives the logic its factory before a test creates actors, and TearDown takes
// these apart in the opposite direction.
class ModelComponentTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // The test device outlives every test; the renderer only borrows it.
        engine->UseRenderer(
            std::make_shared<DeviceRenderer>(std::shared_ptr<Device>(std::shared_ptr<Device>(), &TestDevice())));
        Engine::SetGlobal(engine);
        logic->SetActorFactory(logic->CreateActorFactory());
        // The first logic tick loads an empty main menu world and makes no view.
        ModelFixtures::WriteText("main_menu.xml", "<World><Actors/></World>");
        logic->SetHumanViewAccess(HumanViewAccess{});
    }
    void TearDown() override
    {
        // The order matters. Dropping the logic lets go of its actors, and the events their
        // components queue on the way out are delivered by the Update below while the engine is
        // still global. The texture cache is emptied after that, and the base class finishes last.
        logic.reset();
        events.Update(); // the destroy events of the components
        Engine::SetGlobal(nullptr);
        // The textures of the models were cached for the device that the tests share.
        TextureCache::Clear();
        FrameworkTest::TearDown();
    }

    // An actor of one component element, named `name`.
    std::shared_ptr<Actor> Create(const std::string& component, const std::string& name)
    {
        // The counter gives each description its own file (actor1.xml, actor2.xml and so on), so a
        // later actor does not overwrite the description of an earlier one.
        const std::string file = "actor" + std::to_string(++files) + ".xml";
        ModelFixtures::WriteText(file, "<Actor>" + component + "</Actor>");
        // The node passed to CreateActor is only a handle into this document, so the document has
        // to stay alive until the call returns. Its single element carries the actor's name; the
        // components come from the description file.
        pugi::xml_document overrides;
        overrides.load_string(("<Entry name=\"" + name + "\"/>").c_str());
        return logic->CreateActor(file, overrides.first_child(), nullptr, 0);
    }

    // Builds the component element as text. For example, kind MeshComponent with path m.obj and no
    // third argument gives
    // <MeshComponent><Mesh>m.obj</Mesh><IsInstanced>0</IsInstanced></MeshComponent>. The path is
    // not escaped, so it must hold no XML special characters.
    static std::string Element(const char* kind, const std::string& path, bool instanced = false)
    {
        return std::string("<") + kind + "><Mesh>" + path + "</Mesh><IsInstanced>" + (instanced ? "1" : "0") +
               "</IsInstanced></" + kind + ">";
    }

    // Collects the nodes of one type in a tree, including those of types derived from it. A parent
    // comes before its children and siblings keep their order, so the lists of two clones of the
    // same tree line up index by index. A null root gives an empty list.
    template <class Node>
    static std::vector<std::shared_ptr<Node>> NodesOf(const std::shared_ptr<SceneNode>& root)
    {
        std::vector<std::shared_ptr<Node>> found;
        // A std::function rather than a plain lambda, because the body has to call itself by name
        // for the children.
        std::function<void(const std::shared_ptr<SceneNode>&)> walk = [&](const std::shared_ptr<SceneNode>& node) {
            if (auto typed = std::dynamic_pointer_cast<Node>(node))
                found.push_back(typed);
            for (const auto& child : node->GetChildren())
                walk(child);
        };
        if (root)
            walk(root);
        return found;
    }

    // Takes the caller's pointer by reference and clears it, since a remaining strong pointer
    // would keep the actor alive after the logic lets go of it. The id is read first because the
    // actor may not be touched after the reset. Strong pointers to components are the caller's to
    // drop beforehand.
    void Destroy(std::shared_ptr<Actor>& actor)
    {
        const ActorId id = actor->GetId();
        actor.reset();
        logic->DestroyActor(id);
    }

    // Members are destroyed in reverse order, so the folder outlasts the event manager, the engine
    // and the logic, and the event manager outlasts the logic even if TearDown did not get to
    // reset it.
    ModelFixtures::ScratchDirectory folder{"components-models"};
    EventManager events{"Model components", true};
    std::shared_ptr<TestEngine> engine = std::make_shared<TestEngine>();
    std::shared_ptr<BaseEngineLogic> logic = std::make_shared<BaseEngineLogic>();
    int files = 0;
};

TEST_F(ModelComponentTest, ActorsOfOneModelShareOneImportUntilTheLastIsGone)
{
    const std::string path = ModelFixtures::WriteMultiMaterialObj();
    // Only the first actor asks for instancing. The loop below then shows that the flag belongs to
    // each actor's nodes, while the meshes behind them are common to both.
    auto first = Create(Element("MeshComponent", path, true), "First");
    auto second = Create(Element("MeshComponent", path), "Second");
    ASSERT_TRUE(first && second);
    auto firstMesh = first->GetComponent<MeshComponent>().lock();
    auto secondMesh = second->GetComponent<MeshComponent>().lock();
    EXPECT_EQ(MeshComponent::GetModelUsers(path), 2u);
    EXPECT_EQ(firstMesh->GetMeshDirectory(), "models");
    EXPECT_EQ(firstMesh->GetSceneNode()->GetName(), "First-MeshComponent");
    EXPECT_EQ(firstMesh->GetSceneNode()->GetChildren().at(0), firstMesh->GetModelRoot());

    const auto firstNodes = NodesOf<MeshNode>(firstMesh->GetModelRoot());
    const auto secondNodes = NodesOf<MeshNode>(secondMesh->GetModelRoot());
    ASSERT_FALSE(firstNodes.empty());
    // Has to be an assertion that stops the test: the loop indexes both lists with one counter and
    // would run past the end of a shorter second list.
    ASSERT_EQ(firstNodes.size(), secondNodes.size());
    for (size_t i = 0; i < firstNodes.size(); ++i) {
        EXPECT_NE(firstNodes[i], secondNodes[i]) << "each actor has its own nodes";
        EXPECT_EQ(firstNodes[i]->GetName(), secondNodes[i]->GetName());
        EXPECT_EQ(firstNodes[i]->GetMeshes(), secondNodes[i]->GetMeshes()) << "the meshes of one import are shared";
        EXPECT_TRUE(firstNodes[i]->IsInstanced());
        EXPECT_FALSE(secondNodes[i]->IsInstanced());
    }

    // lock() returned strong pointers. Held any longer they would keep the components alive after
    // their actors are destroyed, and the user counts checked below (2, then 1, then 0) depend on
    // the components going away.
    firstMesh.reset();
    secondMesh.reset();
    Destroy(first);
    EXPECT_EQ(MeshComponent::GetModelUsers(path), 1u);
    EXPECT_TRUE(MeshComponent::GetCachedModel(path));
    Destroy(second);
    EXPECT_EQ(MeshComponent::GetModelUsers(path), 0u);
    EXPECT_FALSE(MeshComponent::GetCachedModel(path)) << "the last user erases the cached tree";
}

TEST_F(ModelComponentTest, AModelThatCannotBeReadRefusesTheActorAndIsTriedAgain)
{
    // Nothing writes this file until the end of the test, so the first attempts meet a path that
    // does not exist.
    const std::string path = "models/late/late.obj";
    for (const char* kind : {"MeshComponent", "AnimationComponent"}) {
        // Captured anew for each kind, so each component type has to name the path in its own
        // message and cannot pass on the message of the other.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Create(Element(kind, path), "Missing")) << kind;
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find(path), std::string::npos) << message;
    }
    // A refused actor must leave neither a cached tree nor a counted user behind; otherwise the
    // later attempt would find a stale entry instead of reading the file.
    EXPECT_FALSE(MeshComponent::GetCachedModel(path));
    EXPECT_EQ(MeshComponent::GetModelUsers(path), 0u);
    EXPECT_FALSE(Create("<MeshComponent><Mesh></Mesh></MeshComponent>", "Empty"));

    // The file appears: the next actor of the path imports it.
    ModelFixtures::WriteText(path, "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 -1\nf 1//1 2//1 3//1\n");
    // The file now holds a single triangle. Its face entries such as 2//1 name vertex 2 and normal
    // 1 and leave out texture coordinates.
    auto late = Create(Element("MeshComponent", path), "Late");
    ASSERT_TRUE(late);
    EXPECT_FALSE(NodesOf<MeshNode>(late->GetComponent<MeshComponent>().lock()->GetModelRoot()).empty());
}

TEST_F(ModelComponentTest, TheImportingComponentPosesEveryCloneOfItsModel)
{
    const std::string path = ModelFixtures::WriteTwoBoneChainGltf();
    // The order of creation decides the roles: the first actor of the path imports the model and
    // gets the skeleton, the second meets the cached model.
    auto importer = Create(Element("AnimationComponent", path, true), "Walker");
    auto follower = Create(Element("AnimationComponent", path, true), "Follower");
    ASSERT_TRUE(importer && follower);
    auto walking = importer->GetComponent<AnimationComponent>().lock();
    auto following = follower->GetComponent<AnimationComponent>().lock();
    ASSERT_TRUE(walking->GetSkinnedData());
    EXPECT_FALSE(following->GetSkinnedData()) << "the cache hit has no skeleton of its own";
    EXPECT_EQ(AnimationComponent::GetModelUsers(path), 2u);

    const auto walkerNodes = NodesOf<AnimatedMeshNode>(walking->GetModelRoot());
    const auto followerNodes = NodesOf<AnimatedMeshNode>(following->GetModelRoot());
    ASSERT_EQ(walkerNodes.size(), 1u);
    ASSERT_EQ(followerNodes.size(), 1u);
    EXPECT_TRUE(followerNodes[0]->IsInstanced());
    // This pointer is taken once and read again after each tick, and even after the importer is
    // gone. The later checks therefore also require that poses are written into this same list,
    // not into a new one.
    const auto matrices = walkerNodes[0]->GetBoneMatrices();
    ASSERT_TRUE(matrices);
    EXPECT_EQ(matrices->size(), SkinnedData::MaxBones);
    EXPECT_EQ(followerNodes[0]->GetBoneMatrices(), matrices) << "all clones of a path share one list";
    EXPECT_EQ((*matrices)[1]._11, 1.0f) << "identity before the first tick";

    // 3 s into the 2 s clip is 1 s: Child is turned 45 degrees about Z. One pose per tick
    // serves both clones.
    logic->OnUpdate(GameTimerDelta{1, 3'000'000'000});
    // A turn of 45 degrees about Z puts cos 45°, about 0.7071, in the first diagonal element. It
    // was 1 before the tick, so this also shows that the pose was written.
    EXPECT_NEAR((*matrices)[1]._11, std::cos(XM_PIDIV4), 1e-4f);
    EXPECT_NEAR((*matrices)[0]._11, 1.0f, 1e-5f) << "Root has no keys";

    // The importer leaves: the follower goes on moving with the model's skeleton (a world built
    // again keeps a model in use while its importing actor goes), and the model stays cached.
    const std::shared_ptr<SkinnedData> skeleton = walking->GetSkinnedData();
    // Both strong pointers must go before the actor does, or the importing component would outlive
    // Destroy and the follower would not be tested on its own.
    walking.reset();
    following.reset();
    Destroy(importer);
    // The total time picks the pose: 4.5 s in a clip of 2 s is two full rounds plus 0.5 s. That is
    // why the expected matrices are sampled at 0.5 s.
    logic->OnUpdate(GameTimerDelta{1, 4'500'000'000});
    AnimatedMeshNode::BoneMatrixList expected(SkinnedData::MaxBones);
    skeleton->GetFinalTransforms(skeleton->GetFirstClipName(), 0.5f, expected);
    EXPECT_NEAR((*matrices)[1]._11, expected[1]._11, 1e-6f);
    // Guards against a list that simply stopped changing when the importer left: it would still
    // hold the pose of 3 s.
    EXPECT_GT(std::abs((*matrices)[1]._11 - std::cos(XM_PIDIV4)), 1e-3f) << "not the pose of 3 s";
    EXPECT_TRUE(AnimationComponent::GetCachedModel(path));
    Destroy(follower);
    EXPECT_FALSE(AnimationComponent::GetCachedModel(path));
}

TEST_F(ModelComponentTest, ANewModelPathDropsTheSkeletonOfTheOldModel)
{
    const std::string chain = ModelFixtures::WriteTwoBoneChainGltf();
    // The same chain at a second path, imported by another actor first, and a model without
    // animations.
    std::filesystem::create_directories("models/chain2");
    // The .gltf goes together with its .bin of the same name, so that the copy is a complete model
    // in its own folder.
    for (const char* file : {"chain.gltf", "chain.bin"})
        std::filesystem::copy_file(std::filesystem::path(chain).parent_path() / file,
                                   std::filesystem::path("models/chain2") / file,
                                   std::filesystem::copy_options::overwrite_existing);
    // The contents equal those of the first chain, but models are cached by path, so this counts
    // as a different model.
    const std::string cachedChain = "models/chain2/chain.gltf";
    const std::string still = ModelFixtures::WriteMultiMaterialObj();
    // This actor stays alive through the whole loop and keeps the second chain cached. Switching
    // to that path is then a cache hit, which brings no skeleton.
    auto other = Create(Element("AnimationComponent", cachedChain), "Other");
    ASSERT_TRUE(other);

    // Two ways to end up without a skeleton: the first path is already cached by another actor,
    // the second is imported afresh but has no animations. In both, the skeleton of the previous
    // model must not stay behind.
    for (const std::string& newPath : {cachedChain, still}) {
        SCOPED_TRACE(newPath);
        // Each round needs this actor to be the importer of the chain, since a cache hit would
        // leave it without a skeleton and the check below would stop the test. Destroying it at
        // the end of the round makes that possible again.
        auto actor = Create(Element("AnimationComponent", chain), "Walker");
        ASSERT_TRUE(actor);
        const auto component = actor->GetComponent<AnimationComponent>().lock();
        ASSERT_TRUE(component->GetSkinnedData());
        // Re-initialised with the same path, it keeps the skeleton it imported.
        pugi::xml_document samePath;
        samePath.load_string(("<Entry>" + Element("AnimationComponent", chain) + "</Entry>").c_str());
        logic->ModifyActor(actor->GetId(), samePath.first_child());
        EXPECT_TRUE(component->GetSkinnedData());

        pugi::xml_document overrides;
        overrides.load_string(("<Entry>" + Element("AnimationComponent", newPath) + "</Entry>").c_str());
        logic->ModifyActor(actor->GetId(), overrides.first_child());
        // Shows that the change really reached the component, so that the missing skeleton below
        // is not just the result of a failed modification.
        EXPECT_EQ(component->GetMeshPath(), newPath);
        EXPECT_FALSE(component->GetSkinnedData()) << "the old model's skeleton would pose the new model";
        Destroy(actor);
    }
}

TEST_F(ModelComponentTest, AClipWithoutLengthHoldsItsFirstPose)
{
    // The imported model only supplies a skinned node with a matrix list; its skeleton is replaced
    // below by one built by hand.
    const std::string path = ModelFixtures::WriteTwoBoneChainGltf();
    auto actor = Create(Element("AnimationComponent", path), "Still");
    ASSERT_TRUE(actor);
    const auto component = actor->GetComponent<AnimationComponent>().lock();

    // One bone whose only keys sit before and at 0 s: the clip ends at 0.
    auto skeleton = std::make_shared<SkinnedData>();
    skeleton->boneHierarchy = {-1};
    XMFLOAT4X4 identity;
    XMStoreFloat4x4(&identity, XMMatrixIdentity());
    skeleton->boneOffsets = {identity};
    auto bone = std::make_shared<BoneAnimation>();
    // The two keys have different positions so that the result tells which one was used: the pose
    // at 0 s is (1, 2, 3), while the key at -1 s would give (5, 0, 0).
    bone->translations = {{-1.0f, {5, 0, 0}}, {0.0f, {1, 2, 3}}};
    bone->scales = {{0.0f, {1, 1, 1}}};
    bone->rotations = {{0.0f, {0, 0, 0, 1}}};
    // The same bone object is entered in the list and under its name, so both ways of finding it
    // lead to the same keys.
    skeleton->animations["Still"].boneAnimations = {bone};
    skeleton->animations["Still"].boneAnimationsByName["Bone"] = bone;
    skeleton->clipOrder = {"Still"};
    // The test is only meaningful for a clip of zero length, so it stops here if the keys above do
    // not produce one.
    ASSERT_EQ(skeleton->GetClipEndTime("Still"), 0.0f);
    component->SetSkinnedData(skeleton);

    // The total is 1.5 s, but a clip of length 0 leaves nothing to wrap that time by: a
    // floating-point remainder by zero is not a number. The checks below expect the plain pose of
    // 0 s instead.
    logic->OnUpdate(GameTimerDelta{1, 1'500'000'000});
    const auto matrices = NodesOf<AnimatedMeshNode>(component->GetModelRoot()).at(0)->GetBoneMatrices();
    // Stored transposed: the translation is the last column.
    EXPECT_FLOAT_EQ((*matrices)[0]._14, 1.0f);
    EXPECT_FLOAT_EQ((*matrices)[0]._24, 2.0f);
    EXPECT_FLOAT_EQ((*matrices)[0]._34, 3.0f);
}

// The demo's main menu world from the run directory, loaded as the first tick of a run does.
class DemoWorldTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // The world file and the resources it names are given by relative paths, so the run
        // directory has to be current before the logic's first tick.
        std::filesystem::current_path(ENGINE_RUN_DIR);
        // The inner shared_ptr is empty, so the outer one points at the test device without owning
        // it: no count is kept and nothing is deleted when the renderer goes. An ordinary
        // shared_ptr made from the address would try to delete a device that other tests still
        // use.
        engine->UseRenderer(
            std::make_shared<DeviceRenderer>(std::shared_ptr<Device>(std::shared_ptr<Device>(), &TestDevice())));
        Engine::SetGlobal(engine);
    }
    void TearDown() override
    {
        logic.reset();
        events.Update();
        Engine::SetGlobal(nullptr);
        TextureCache::Clear();
        // Restored only after the logic and the caches are gone, so that later tests start in the
        // directory they expect.
        std::filesystem::current_path(previousDirectory);
        FrameworkTest::TearDown();
    }

    // Initialised when the fixture is constructed, which is before SetUp changes the directory, so
    // it holds the place to go back to.
    std::filesystem::path previousDirectory = std::filesystem::current_path();
    EventManager events{"Demo world", true};
    std::shared_ptr<TestEngine> engine = std::make_shared<TestEngine>();
    // Left null here; the test creates it once the run directory and the global engine are in
    // place.
    std::shared_ptr<BaseEngineLogic> logic;
};

TEST_F(DemoWorldTest, EveryActorOfTheMainMenuWorldIsBuiltAndAttached)
{
    logic = std::make_shared<BaseEngineLogic>();
    logic->SetActorFactory(logic->CreateActorFactory());
    // A request to quit during the tick is turned into a test failure, so a world that does not
    // load is reported as such and not only through the missing actors further down.
    logic->SetQuitRequest([](int) { ADD_FAILURE() << "main_menu.xml did not load"; });
    // The capture spans both the tick and the delivery of events, because complaints can come from
    // building the components as well as from attaching their nodes.
    testing::internal::CaptureStderr();
    logic->OnUpdate(GameTimerDelta{16'000'000, 16'000'000});
    events.Update(); // the scene components' nodes reach the view
    const std::string complaints = testing::internal::GetCapturedStderr();
    for (const char* problem : {"could not be loaded", "no graphics device", "no human view", "skipped"})
        EXPECT_EQ(complaints.find(problem), std::string::npos) << complaints;

    // Reads the world file a second time, independently of the logic, to obtain the list of actors
    // and components that ought to exist.
    pugi::xml_document world;
    ASSERT_TRUE(world.load_file("main_menu.xml"));
    size_t entries = 0;
    for (pugi::xml_node entry : world.child("World").child("Actors").children()) {
        ++entries;
        const std::string name = entry.attribute("name").value();
        const std::shared_ptr<Actor> actor = logic->GetActorByName(name).lock();
        ASSERT_TRUE(actor) << name;
        // Every component of the description was built.
        pugi::xml_document description;
        ASSERT_TRUE(description.load_file(entry.attribute("resource").value())) << name;
        // Components are looked up by the name of their XML element, so a component added to a
        // description is checked without any change here.
        for (pugi::xml_node component : description.child("Actor").children())
            EXPECT_TRUE(actor->GetComponent(component.name()).lock()) << name << ": " << component.name();
    }
    // The loop above passes without checking anything if the list is empty; this lower limit rules
    // that out.
    EXPECT_GT(entries, 30u);

    // No human view access is set in this test, unlike in the fixture above, so the logic makes
    // its view by default and exactly one is expected.
    ASSERT_EQ(logic->GetViews().size(), 1u);
    const auto view = std::dynamic_pointer_cast<HumanView>(logic->GetViews()[0]);
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->GetCamera()) << "the world's Camera element selects a camera";
    EXPECT_EQ(view->GetCamera()->GetName(), "CameraComponent");

    // Every instanced group that has members is on the GPU with a view of all of them.
    MeshManager& meshes = view->GetSceneElement()->GetMeshManager();
    // Counts the groups that were really checked, since empty ones are skipped and a loop over
    // nothing but empty groups would prove nothing.
    size_t uploaded = 0;
    for (const auto& [name, group] : meshes.GetGroups()) {
        if (group.empty())
            continue;
        ++uploaded;
        EXPECT_TRUE(meshes.GetInstanceView(name)) << name;
        ASSERT_TRUE(meshes.GetInstanceBuffer(name)) << name;
        EXPECT_EQ(meshes.GetInstanceBuffer(name)->GetNumElements(), group.size()) << name;
    }
    EXPECT_GT(uploaded, 0u);
    SkinnedMeshManager& skinned = view->GetSceneElement()->GetSkinnedMeshManager();
    EXPECT_FALSE(skinned.GetGroups().empty());
    // A missing buffer counts as 0 elements. An empty group may therefore have none, while a group
    // with members fails unless its buffer holds one element for each of them.
    for (const auto& [name, group] : skinned.GetGroups())
        EXPECT_EQ(skinned.GetInstanceBuffer(name) ? skinned.GetInstanceBuffer(name)->GetNumElements() : 0, group.size())
            << name;
}

} // namespace
