/*
 * Draws the human view's scene graph as nested Dear ImGui entries, read again from the live nodes
 * on every frame. OnRender finds the scene and hands its root to ShowNode, which shows the
 * sections that fit the node's dynamic type and then recurses into the children. The sections read
 * the scene through const references and give the widgets local copies, so nothing typed or
 * dragged here reaches a node. Each tree helper follows one rule: a closed entry returns at once,
 * and an open one must end with exactly one TreePop, or the entries drawn after it nest under the
 * wrong parent.
 */
#include "ui/NodeMenuUI.h"

#include "assets/Material.h"
#include "assets/Mesh.h"
#include "d3d12/IndexBuffer.h"
#include "d3d12/Texture.h"
#include "d3d12/VertexBuffer.h"
#include "logic/HumanView.h"
#include "scene/CameraNode.h"
#include "scene/LightNode.h"
#include "scene/MeshNode.h"
#include "scene/QualifierNode.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "scene/ShadowCameraNode.h"
#include "d3d12/StructQueries.h"

#include <DirectXTex.h>
#include <DxgiFormatNames.h>

#include <imgui.h>

using namespace DirectX;

namespace {
constexpr ImGuiInputTextFlags kReadOnly = ImGuiInputTextFlags_ReadOnly;

// --- Read-only fields --------------------------------------------------------------------------
// Every value is a copy; the fields cannot be edited and the colour editors change only the copy.

void FloatField(const char* label, float value)
{
    // The address is that of the by-value parameter, which lives just for this call. Zero steps
    // leave out the plus and minus buttons.
    ImGui::InputFloat(label, &value, 0.0f, 0.0f, "%.3f", kReadOnly);
}

void Float3Field(const char* label, const XMFLOAT3& value, const char* format = "%.3f")
{
    float copy[3] = {value.x, value.y, value.z};
    ImGui::InputFloat3(label, copy, format, kReadOnly);
}

void Float4Field(const char* label, const float* values, const char* format = "%.3f")
{
    float copy[4] = {values[0], values[1], values[2], values[3]};
    ImGui::InputFloat4(label, copy, format, kReadOnly);
}

// Values are shown as signed 32-bit numbers, so callers cast first; an unsigned count above
// 2147483647 would read as negative.
void IntField(const char* label, int32_t value)
{
    ImGui::InputScalar(label, ImGuiDataType_S32, &value, nullptr, nullptr, "%d", kReadOnly);
}

void Color3(const char* label, const XMFLOAT3& value)
{
    float copy[3] = {value.x, value.y, value.z};
    // The float flag shows components as fractions instead of 0 to 255. A colour picked here lasts
    // until the next frame makes a new copy.
    ImGui::ColorEdit3(label, copy, ImGuiColorEditFlags_Float);
}

void Color4(const char* label, const XMFLOAT4& value)
{
    float copy[4] = {value.x, value.y, value.z, value.w};
    ImGui::ColorEdit4(label, copy, ImGuiColorEditFlags_Float);
}

// --- Sections --------------------------------------------------------------------------------

// Rows of a matrix under the given labels, optionally followed by its decomposition.
void MatrixTree(const char* name, const XMFLOAT4X4& matrix, const char* const rowLabels[4],
                const char* const decomposedLabels[3])
{
    if (!ImGui::TreeNode(name))
        return;
    // XMFLOAT4X4 stores its rows one after another, so m[row] points at four consecutive floats.
    // In DirectXMath's row-vector convention the translation is in the fourth row, which therefore
    // matches the last decomposed field.
    for (int row = 0; row < 4; ++row)
        Float4Field(rowLabels[row], matrix.m[row], "%.4f");
    // Null part labels mean that only the four rows are wanted, as PropsTree asks for the two From
    // matrices.
    if (decomposedLabels) {
        // A matrix that does not decompose (a zero scale) shows unit scale and no rotation.
        XMVECTOR s = XMVectorSplatOne(), r = XMQuaternionIdentity(), t = XMVectorZero();
        XMMatrixDecompose(&s, &r, &t, XMLoadFloat4x4(&matrix));
        XMFLOAT3 scale, translation;
        XMFLOAT4 rotation;
        // The SIMD vectors are stored into plain float structs first, because the fields read
        // single components; the four floats from rotation.x on are then passed as an array.
        XMStoreFloat3(&scale, s);
        XMStoreFloat4(&rotation, r);
        XMStoreFloat3(&translation, t);
        Float3Field(decomposedLabels[0], scale, "%.4f");
        Float4Field(decomposedLabels[1], &rotation.x, "%.4f");
        Float3Field(decomposedLabels[2], translation, "%.4f");
    }
    ImGui::TreePop();
}

void BoxTree(const char* name, const BoundingBox& box)
{
    if (!ImGui::TreeNode(name))
        return;
    Float3Field("Center", box.Center);
    Float3Field("Extents", box.Extents);
    ImGui::TreePop();
}

void SphereTree(const char* name, const BoundingSphere& sphere)
{
    if (!ImGui::TreeNode(name))
        return;
    Float3Field("Center", sphere.Center);
    FloatField("Radius", sphere.Radius);
    ImGui::TreePop();
}

void PropsTree(const SceneNode& node)
{
    if (!ImGui::TreeNode("Props"))
        return;
    if (ImGui::TreeNode("Matrix")) {
        // Each array must hold as many labels as MatrixTree indexes: four rows, three parts.
        // Labels also serve as Dear ImGui IDs, so they have to differ within one matrix entry.
        static const char* const toParentRows[4] = {"TR1", "TR2", "TR3", "TR4"};
        static const char* const toParentParts[3] = {"TSc", "TRq", "TTr"};
        static const char* const fromParentRows[4] = {"FR1", "FR2", "FR3", "FR4"};
        static const char* const toRootRows[4] = {"RR1", "RR2", "RR3", "RR4"};
        static const char* const toRootParts[3] = {"RSc", "RRq", "RTr"};
        static const char* const fromRootRows[4] = {"FRR1", "FRR2", "FRR3", "FRR4"};
        MatrixTree("ToParent", node.GetToParent(), toParentRows, toParentParts);
        MatrixTree("FromParent", node.GetFromParent(), fromParentRows, nullptr);
        MatrixTree("ToRoot", node.GetToRoot(), toRootRows, toRootParts);
        MatrixTree("FromRoot", node.GetFromRoot(), fromRootRows, nullptr);
        ImGui::TreePop();
    }
    if (ImGui::TreeNode("ID")) {
        IntField("Generation", node.GetGeneration());
        IntField("Group", node.GetGroup());
        ImGui::TreePop();
    }
    // Labels such as Center and Extents repeat in these entries without clashing, because an open
    // tree entry adds its own label to the ID of what is inside it.
    if (ImGui::TreeNode("Bounding")) {
        BoxTree("AABB", node.GetAABB());
        SphereTree("Sphere", node.GetSphere());
        BoxTree("AABBCumulative", node.GetAABBCumulative());
        SphereTree("SphereCumulative", node.GetSphereCumulative());
        BoxTree("AABBMerged", node.GetAABBMerged());
        SphereTree("SphereMerged", node.GetSphereMerged());
        ImGui::TreePop();
    }
    ImGui::TreePop();
}

// Returns string literals, so the caller frees nothing and may keep the pointer. A type outside
// the three cases still gets a readable text.
const char* LightTypeName(int32_t type)
{
    switch (type) {
    case LightType_Directional:
        return "Directional";
    case LightType_Point:
        return "Point";
    case LightType_Spot:
        return "Spot";
    default:
        return "Unknown";
    }
}

void LightTree(const LightNode& light)
{
    if (!ImGui::TreeNode("LightProps"))
        return;
    const LightProps& props = light.GetLightProps();
    ImGui::TextUnformatted(LightTypeName(props.type));
    Color3("Strength", props.strength);
    Float3Field("Attenuation", props.attenuation);
    FloatField("Range", props.range);
    FloatField("Spot", props.spot);
    Color3("Ambient", props.ambient);
    ImGui::TreePop();
}

void ShadowTree(const ShadowCameraNode& shadow)
{
    if (!ImGui::TreeNode("ShadowProps"))
        return;
    const ShadowProps& props = shadow.GetShadowProps();
    // The text is itself the format string of LabelText; it holds no percent sign, so no further
    // arguments are read.
    ImGui::LabelText("Bias fn", "DepthBias * r + SlopeScaledDepthBias * MaxDepthSlope");
    // Step buttons are shown, but the fields are read-only: they change nothing.
    const int32_t step = 1;
    const int32_t fastStep = 2;
    // The braced list compiles only while the three values have one common type, and the S32 data
    // type needs that type to be 32 bits wide. The binding copies each pair, so the widget gets
    // the address of a copy and not of the light's shadow settings.
    for (auto [label, value] : {std::pair{"Shadowmap width", props.width}, std::pair{"Shadowmap height", props.height},
                                std::pair{"Depth bias", props.depthBias}})
        ImGui::InputScalar(label, ImGuiDataType_S32, &value, &step, &fastStep, "%d", kReadOnly);
    FloatField("Depth bias clamp", props.depthBiasClamp);
    FloatField("Slope scaled depth bias", props.slopeScaledDepthBias);
    ImGui::TreePop();
}

void TextureDescription(const Texture& texture)
{
    const D3D12_RESOURCE_DESC desc = NodeMenuUI::TextureDescription(texture);
    // A texture without a resource arrives here as an all-zero description: DirectXTex gives 0
    // bits for the unknown format, and the other numbers read 0 as well.
    IntField("BitsPerPixel", static_cast<int32_t>(BitsPerPixel(desc.Format)));
    ImGui::LabelText("Dimension", "%s", NodeMenuUI::DimensionName(desc.Dimension));
    // Alignment and Width are 64-bit in Direct3D 12, and the mask keeps the low 32 bits. An
    // alignment of 65536 shows unchanged, while 4294967296 would show as 0.
    IntField("Alignment", static_cast<int32_t>(desc.Alignment & 0xFFFFFFFFu));
    IntField("Width", static_cast<int32_t>(desc.Width & 0xFFFFFFFFu));
    IntField("Height", static_cast<int32_t>(desc.Height));
    // The widget reads as many bytes as its data type says, so the U16 fields need 16-bit
    // variables. With zero speed and no bounds, dragging changes nothing, and a typed value ends
    // with these locals.
    uint16_t depthOrArraySize = desc.DepthOrArraySize;
    uint16_t mipLevels = desc.MipLevels;
    ImGui::DragScalar("DepthOrArraySize", ImGuiDataType_U16, &depthOrArraySize, 0.0f, nullptr, nullptr, "%u");
    ImGui::DragScalar("MipLevels", ImGuiDataType_U16, &mipLevels, 0.0f, nullptr, nullptr, "%u");
    ImGui::LabelText("Format", "%s", NodeMenuUI::FormatName(desc.Format));
    ImGui::LabelText("Sample", "%u/%u", desc.SampleDesc.Count, desc.SampleDesc.Quality);
    IntField("Flags", static_cast<int32_t>(desc.Flags));
}

void MaterialTree(const Material& material)
{
    if (!ImGui::TreeNode("Material"))
        return;
    const MaterialProperties& props = material.GetMaterialProperties();
    // The name is passed as an argument and not as the format, so a percent sign in it is printed
    // as it stands.
    ImGui::LabelText("MaterialName", "%s", material.GetName().c_str());
    Color4("Diffuse", props.Diffuse);
    Color4("Specular", props.Specular);
    Color4("Emissive", props.Emissive);
    Color4("Ambient", props.Ambient);
    Color4("Reflectance", props.Reflectance);
    FloatField("Opacity", props.Opacity);
    FloatField("SpecularPower", props.SpecularPower);
    FloatField("IndexOfRefraction", props.IndexOfRefraction);
    FloatField("BumpIntensity", props.BumpIntensity);
    IntField("TextureFlags", static_cast<int32_t>(props.TextureFlags));
    // The map keeps its slots in ascending order. Slot entries share their labels with the
    // fields and colour editors above ("SpecularPower", "Diffuse", ...), so each entry lives
    // under its own ID (the slot) and never answers for the field of the same label.
    for (const auto& [slot, texture] : material.GetTextures()) {
        ImGui::PushID(static_cast<int>(slot));
        // SlotName gives the same "Unknown" to every slot outside its table; the pushed slot ID
        // also keeps such entries apart.
        if (ImGui::TreeNode(NodeMenuUI::SlotName(static_cast<int32_t>(slot)))) {
            // A slot can hold an empty texture (its file was not found): nothing to describe.
            if (texture)
                TextureDescription(*texture);
            else
                ImGui::TextUnformatted("(empty)");
            ImGui::TreePop();
        }
        // Balances PushID whether the entry is open or closed, and comes after TreePop because
        // both work on the same ID stack.
        ImGui::PopID();
    }
    ImGui::TreePop();
}

void MeshEntry(const Mesh& mesh, size_t index)
{
    const std::string label = mesh.GetName() + std::to_string(index);
    if (!ImGui::TreeNode(label.c_str()))
        return;
    const Mesh::BufferMap& vertexBuffers = mesh.GetVertexBuffers();
    IntField("Slots", static_cast<int32_t>(vertexBuffers.size()));
    const auto lowest = vertexBuffers.begin();
    // The count is taken from the first buffer in the map alone and is not a sum: two slots of 8
    // vertices each show 8. An empty map or a null first buffer shows 0.
    const bool hasVertices = lowest != vertexBuffers.end() && lowest->second;
    IntField("VertexCount", hasVertices ? static_cast<int32_t>(lowest->second->GetNumVertices()) : 0);
    const std::shared_ptr<IndexBuffer>& indices = mesh.GetIndexBuffer();
    IntField("IndexCount", indices ? static_cast<int32_t>(indices->GetNumIndices()) : 0);
    // A mesh without a material simply gets no Material entry.
    if (const std::shared_ptr<Material>& material = mesh.GetMaterial())
        MaterialTree(*material);
    ImGui::TreePop();
}

void MeshTree(const MeshNode& meshNode)
{
    if (!ImGui::TreeNode("MeshProps"))
        return;
    ImGui::LabelText("IsInstanced", "%s", meshNode.IsInstanced() ? "Instanced" : "Sequenced");
    // A label is the mesh's name and its place, so "a1" first and "a" eleventh both read
    // "a10": each entry lives under its own ID (the place).
    size_t index = 0;
    for (const std::shared_ptr<Mesh>& mesh : meshNode.GetMeshes()) {
        ImGui::PushID(static_cast<int>(index));
        if (mesh)
            MeshEntry(*mesh, index);
        ImGui::PopID();
        // Null meshes are counted too, so the number is the place in the node's list: with A,
        // null, B the entries read A0 and B2.
        ++index;
    }
    ImGui::TreePop();
}
} // namespace

void NodeMenuUI::OnRender(const GameTimerDelta&, std::shared_ptr<CommandList>)
{
    if (!CanDraw())
        return;
    // The shared pointers keep the view and the scene alive until the tree is drawn; either may be
    // null, and then the window stays empty.
    const std::shared_ptr<HumanView> view = FirstHumanView();
    const std::shared_ptr<Scene> scene = view ? view->GetScene() : nullptr;
    // Begin stands first in the condition so that it runs even without a scene, since End below is
    // called in every case. It returns false for a collapsed window, which skips the whole walk.
    if (ImGui::Begin("Nodes Menu") && scene && scene->GetRoot())
        ShowNode(scene->GetRoot());
    ImGui::End();
}

// Walks depth first, and a closed entry ends its branch, so the cost of a frame follows what is
// open and not the size of the scene. The null check here covers the children passed in below.
void NodeMenuUI::ShowNode(const std::shared_ptr<SceneNode>& node)
{
    // Dear ImGui keys each entry's open state by its label within the parent entry.
    if (!node || !ImGui::TreeNode(NodeLabel(*node).c_str()))
        return;
    PropsTree(*node);
    // The type checks are independent, so a node that matches several gets each section.
    if (const auto* light = dynamic_cast<const LightNode*>(node.get()))
        LightTree(*light);
    if (const auto* shadow = dynamic_cast<const ShadowCameraNode*>(node.get()))
        ShadowTree(*shadow);
    if (const auto* meshNode = dynamic_cast<const MeshNode*>(node.get()))
        MeshTree(*meshNode);
    // The children have an entry of their own, which keeps a child named Props from sharing an ID
    // with the section above. It is shown for a leaf as well and is then empty.
    if (ImGui::TreeNode("Childs")) {
        for (const std::shared_ptr<SceneNode>& child : node->GetChildren())
            ShowNode(child);
        ImGui::TreePop();
    }
    ImGui::TreePop();
}

// Builds the name followed by one suffix per matching type: a light node named sun reads
// sun@Light. A node that matches no type keeps its bare name.
std::string NodeMenuUI::NodeLabel(const SceneNode& node)
{
    std::string label = node.GetName();
    if (dynamic_cast<const QualifierNode*>(&node))
        label += "@Qualifier";
    if (dynamic_cast<const LightNode*>(&node))
        label += "@Light";
    // The narrower type is tested first, and the else lets a node get at most one of the two
    // camera suffixes.
    if (dynamic_cast<const ShadowCameraNode*>(&node))
        label += "@ShadowCamera";
    else if (dynamic_cast<const CameraNode*>(&node))
        label += "@Camera";
    if (dynamic_cast<const MeshNode*>(&node))
        label += "@Mesh";
    if (dynamic_cast<const AnimatedMeshNode*>(&node))
        label += "@AnimatedMesh";
    return label;
}

const char* NodeMenuUI::SlotName(int32_t slot)
{
    // The position in the table is the slot number: 2 gives Diffuse and 10 gives Shadow, while -1
    // and 11 give Unknown. A name inserted in the middle would shift all those after it.
    static const char* const names[] = {"Ambient", "Emissive", "Diffuse",      "Specular",  "SpecularPower", "Normal",
                                        "Bump",    "Opacity",  "Displacement", "Metalness", "Shadow"};
    if (slot < 0 || slot >= static_cast<int32_t>(std::size(names)))
        return "Unknown";
    return names[slot];
}

const char* NodeMenuUI::FormatName(DXGI_FORMAT format)
{
    // The formats of the DXGI 1.6 list up to the sampler-feedback pair; later additions read
    // as unknown.
    const bool listed = (format >= DXGI_FORMAT_R32G32B32A32_TYPELESS && format <= DXGI_FORMAT_B4G4R4A4_UNORM) ||
                        (format >= DXGI_FORMAT_P208 && format <= DXGI_FORMAT_V408) ||
                        format == DXGI_FORMAT_SAMPLER_FEEDBACK_MIN_MIP_OPAQUE ||
                        format == DXGI_FORMAT_SAMPLER_FEEDBACK_MIP_REGION_USED_OPAQUE;
    // The lookup is called only for listed values. DXGI_FORMAT_UNKNOWN is 0, just below the first
    // range, so a texture without a resource reads as unknown.
    return listed ? DXGIFormatName(format) : "unknown";
}

const char* NodeMenuUI::DimensionName(D3D12_RESOURCE_DIMENSION dimension)
{
    switch (dimension) {
    case D3D12_RESOURCE_DIMENSION_BUFFER:
        return "buffer";
    case D3D12_RESOURCE_DIMENSION_TEXTURE1D:
        return "texture1D";
    case D3D12_RESOURCE_DIMENSION_TEXTURE2D:
        return "texture2D";
    case D3D12_RESOURCE_DIMENSION_TEXTURE3D:
        return "texture3D";
    default:
        return "unknown";
    }
}

D3D12_RESOURCE_DESC NodeMenuUI::TextureDescription(const Texture& texture)
{
    // The local ComPtr holds a reference while the description is read. Without a resource the
    // zeroed result makes DimensionName and FormatName answer unknown.
    const ComPtr<ID3D12Resource> resource = texture.GetD3D12Resource();
    return resource ? GetResourceDesc(resource.Get()) : D3D12_RESOURCE_DESC{};
}
