/*
 * Loads models through the renderer's copy queue and keeps one prototype tree per path for
 * components to clone. Acquire returns the cached tree or runs the caller's load, then counts a
 * user; Release undoes one Acquire and erases the tree with its last user. Trees, user counts and
 * reported failures live in separate maps, so Forget can drop a tree while its users stay counted.
 */
#include "actors/ModelCache.h"

#include "actors/XmlValueReaders.h"

#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/Device.h"
#include "logic/Engine.h"
#include "render/IRenderer.h"
#include "scene/SceneNode.h"

#include <exception>
#include <filesystem>
#include <iostream>

ModelElement ReadModelElement(pugi::xml_node element)
{
    ModelElement model;
    model.instanced = ReadXmlBool(element.child("IsInstanced"), false);
    model.invertNormalY = ReadXmlBool(element.child("IsInvYNormalTexture"), false);
    model.path = element.child("Mesh").text().get();
    // "models/crate/crate.obj" gives the directory "models/crate"; a bare file name gives an empty
    // directory, and a missing Mesh element leaves path, directory and key all empty.
    const std::filesystem::path path(model.path);
    model.directory = path.parent_path().string();
    model.key = path.string();
    return model;
}

ModelLoad LoadModel(const std::string& componentName, const std::string& path, const ModelImport& import)
{
    const std::string failure = componentName + ": the model \"" + path + "\" could not be loaded";
    const std::shared_ptr<IRenderer> renderer = Engine::Get()->GetRenderer();
    const std::shared_ptr<Device> device = renderer ? renderer->GetDevice() : nullptr;
    if (!device)
        return {nullptr, failure + ": there is no graphics device"};

    std::shared_ptr<SceneNode> root;
    try {
        CommandQueue& copyQueue = device->GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COPY);
        const std::shared_ptr<CommandList> commandList = copyQueue.GetCommandList();
        // The import records its uploads into the list, so it has to finish before the list is
        // executed; the flush then blocks this thread until the copies are done.
        root = import(*commandList);
        copyQueue.ExecuteCommandList(commandList);
        copyQueue.Flush();
        // Mips of the model's textures are made on the compute queue after the copy.
        device->GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COMPUTE).Flush();
    } catch (const std::exception& error) {
        return {nullptr, failure + ": " + error.what()};
    }
    if (!root)
        return {nullptr, failure};
    return {root, {}};
}

std::shared_ptr<SceneNode> CloneModelTree(const SceneNode& prototype, const NodeCloner& cloneNode)
{
    // The parent is made before its children, and the recursion visits them in order, so the clone
    // has the prototype's shape.
    std::shared_ptr<SceneNode> clone = cloneNode(prototype);
    if (!clone)
        clone = std::make_shared<SceneNode>(prototype.GetName(), &prototype.GetToParent());
    for (const auto& child : prototype.GetChildren())
        clone->AddChild(CloneModelTree(*child, cloneNode));
    return clone;
}

std::shared_ptr<SceneNode> ModelCache::Acquire(const std::string& path, const std::function<ModelLoad()>& load)
{
    std::shared_ptr<SceneNode> prototype = GetPrototype(path);
    if (!prototype) {
        ModelLoad loaded = load();
        if (!loaded.root) {
            // A world of many actors sharing one spoiled model says so once.
            if (std::string& reported = reportedFailures[path]; reported != loaded.failure) {
                // A path not seen before has just got an empty entry, so its first failure is
                // printed. The same text again stays silent, while a different cause is printed
                // and replaces it.
                std::cerr << loaded.failure << '\n';
                reported = loaded.failure;
            }
            return {};
        }
        reportedFailures.erase(path);
        prototype = std::move(loaded.root);
        prototypes[path] = prototype;
    }
    // Counted only once a tree exists. After a Forget the old count carries on: two users, a
    // Forget and another Acquire make three.
    ++users[path];
    return prototype;
}

bool ModelCache::Release(const std::string& path)
{
    auto found = users.find(path);
    if (found == users.end())
        return false;
    // Entries are created by an increment and erased at zero, so a stored count is at least 1 and
    // the unsigned decrement cannot wrap.
    if (--found->second > 0)
        return false;
    users.erase(found);
    prototypes.erase(path);
    return true;
}

void ModelCache::Forget(const std::string& path)
{
    prototypes.erase(path);
    // Clears the remembered message too, so a file that still fails to load is reported again.
    reportedFailures.erase(path);
}

std::vector<std::string> ModelCache::GetPaths() const
{
    std::vector<std::string> paths;
    paths.reserve(prototypes.size());
    for (const auto& [path, prototype] : prototypes)
        paths.push_back(path);
    return paths;
}

std::shared_ptr<SceneNode> ModelCache::GetPrototype(const std::string& path) const
{
    auto found = prototypes.find(path);
    return found == prototypes.end() ? nullptr : found->second;
}

uint32_t ModelCache::GetUsers(const std::string& path) const
{
    auto found = users.find(path);
    return found == users.end() ? 0 : found->second;
}
