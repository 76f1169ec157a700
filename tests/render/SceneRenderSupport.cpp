/*
 * Builds small scenes, renders them into an offscreen target and reads the pixels back for tests
 * to check. The fixture keeps one command list open from SetUp to TearDown: uploads are recorded
 * into it, and Render adds the draws, executes it, waits, and opens the next one. Geometry
 * uploaded before a Render call is therefore ready for that frame without a separate submission.
 * LookAt replaces the camera that Render draws with, and Project uses the same camera to find the
 * pixel where a world point lands.
 */
#include "SceneRenderSupport.h"

#include "../d3d12/resources/ResourceTestSupport.h"

#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/ShaderResourceView.h"
#include "d3d12/Texture.h"
#include "d3d12/VertexBuffer.h"
#include "scene/MeshManager.h"
#include "scene/QualifierNode.h"
#include "scene/ShadowManager.h"

#include <d3dx12.h>

#include <algorithm>
#include <filesystem>

using namespace DirectX;

// Coordinates outside the image read the nearest edge pixel, so x = -5 gives column 0. The frame
// must not be empty, since clamp needs a lower bound no greater than the upper one. Pixels are 4
// bytes apart with no row padding, and alpha is dropped.
Rgb Frame::At(int x, int y) const
{
    x = std::clamp<int>(x, 0, static_cast<int>(width) - 1);
    y = std::clamp<int>(y, 0, static_cast<int>(height) - 1);
    const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2]};
}

// Returns text for a failure message either way: the path, or a note that writing failed. A failed
// write does not fail the test by itself.
std::string Frame::Save(const std::string& name) const
{
    const std::filesystem::path path = std::filesystem::path(ENGINE_TEST_OUTPUT_DIR) / (name + ".png");
    return WritePng(path, *this) ? path.string() : "(not saved: " + path.string() + " could not be written)";
}

// Adds a square of 4 vertices and 6 indices to whatever data already holds. The normal must have
// unit length and be horizontal or point straight up or down; otherwise up and right are not
// perpendicular unit vectors and the square is distorted.
void AppendFace(MeshData& data, XMFLOAT3 centre, XMFLOAT3 normal, float half)
{
    const XMVECTOR n = XMLoadFloat3(&normal);
    // With a vertical normal the Y axis would be parallel to it and the cross product zero, so Z
    // serves as up. For the normal (0, 0, -1), up is (0, 1, 0) and right becomes (1, 0, 0).
    const XMVECTOR up =
        std::abs(normal.y) > 0.5f ? XMVectorSet(0, 0, normal.y > 0 ? 1.0f : -1.0f, 0) : XMVectorSet(0, 1, 0, 0);
    // Seen from outside (looking along -n), `right` points right and `up` up on screen.
    const XMVECTOR right = XMVector3Cross(n, up);
    const XMVECTOR c = XMLoadFloat3(&centre);
    const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    // Taken before the corners are pushed, so the indices of a second face start at 4 and not at
    // 0.
    const auto base = static_cast<uint32_t>(data.vertices.size());
    for (const auto& corner : corners) {
        MeshVertex v;
        XMStoreFloat3(&v.position, c + (right * corner[0] + up * corner[1]) * half);
        v.normal = normal;
        XMStoreFloat3(&v.tangent, right);
        XMStoreFloat3(&v.bitangent, up);
        // Maps the top left corner (-1, 1) to (0, 0) and the bottom right corner (1, -1) to (1,
        // 1), with v growing downwards.
        v.texcoord = XMFLOAT3((corner[0] + 1) * 0.5f, (1 - corner[1]) * 0.5f, 0);
        v.weights = XMFLOAT3(1, 0, 0);
        data.vertices.push_back(v);
    }
    // Both triangles run clockwise seen from outside, which Direct3D treats as front-facing by
    // default.
    for (uint32_t index : {0u, 1u, 2u, 0u, 2u, 3u})
        data.indices.push_back(base + index);
}

// Each face gets its own 4 vertices because the normals differ at shared corners, giving 24
// vertices and 36 indices.
MeshData BoxData(XMFLOAT3 centre, XMFLOAT3 half)
{
    MeshData data;
    const XMFLOAT3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const XMFLOAT3& n : normals) {
        // Picks the half size along the normal: for half (1, 2, 3) and the normal (0, 1, 0) it is
        // 2.
        const float extent = std::abs(n.x) * half.x + std::abs(n.y) * half.y + std::abs(n.z) * half.z;
        const size_t first = data.vertices.size();
        AppendFace(data, {centre.x + n.x * extent, centre.y + n.y * extent, centre.z + n.z * extent}, n, 1.0f);
        // Scale the unit face to the box's extents across the face.
        for (size_t i = first; i < data.vertices.size(); ++i) {
            XMFLOAT3& p = data.vertices[i].position;
            // Only the axes across the face are scaled, since the position along the normal
            // already includes the extent. The exact comparison with 0 works because the normals
            // are literal 0 and 1 values.
            if (n.x == 0)
                p.x = centre.x + (p.x - centre.x) * half.x;
            if (n.y == 0)
                p.y = centre.y + (p.y - centre.y) * half.y;
            if (n.z == 0)
                p.z = centre.z + (p.z - centre.z) * half.z;
        }
    }
    return data;
}

std::shared_ptr<Material> ColorMaterial(XMFLOAT3 color)
{
    // Black specular keeps highlights from shifting the colour that a test expects.
    MaterialProperties properties;
    properties.Diffuse = XMFLOAT4(color.x, color.y, color.z, 1);
    properties.Specular = XMFLOAT4(0, 0, 0, 1);
    return std::make_shared<Material>(properties);
}

// Only records the copy, so the list has to execute before the texture has its contents.
// SolidTexture passes a local buffer, so the texels must be consumed before this returns.
std::shared_ptr<Texture> TexelsTexture(Device& device, CommandList& list, DXGI_FORMAT format, uint32_t width,
                                       uint32_t height, const void* texels)
{
    const auto desc = CD3DX12_RESOURCE_DESC::Tex2D(format, width, height, 1, 1);
    auto texture = device.CreateTexture(desc);
    const LONG_PTR rowPitch = static_cast<LONG_PTR>(width) * 4; // both formats used are 4 bytes a texel
    D3D12_SUBRESOURCE_DATA data{texels, rowPitch, rowPitch * static_cast<LONG_PTR>(height)};
    list.CopyTextureSubresource(texture, 0, 1, &data);
    return texture;
}

std::shared_ptr<Texture> SolidTexture(Device& device, CommandList& list, std::array<uint8_t, 4> texel)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 16; ++i)
        pixels.insert(pixels.end(), texel.begin(), texel.end());
    return TexelsTexture(device, list, DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4, pixels.data());
}

// Look-to gives the parent-to-local matrix, and its inverse is the node's placement with local +Z
// along the direction. The direction must not be zero. One close to vertical, such as (0, -1, 0),
// switches to Z as up, because Y would be parallel to it.
XMMATRIX Orient(XMFLOAT3 position, XMFLOAT3 direction)
{
    const XMVECTOR dir = XMVector3Normalize(XMLoadFloat3(&direction));
    const XMVECTOR up = std::abs(XMVectorGetY(dir)) > 0.99f ? XMVectorSet(0, 0, 1, 0) : XMVectorSet(0, 1, 0, 0);
    return XMMatrixInverse(nullptr, XMMatrixLookToLH(XMLoadFloat3(&position), dir, up));
}

void SceneRenderTest::SetUp()
{
    FrameworkTest::SetUp();
    pass = std::make_unique<SceneRenderPass>(SharedDevice(), Width, Height, DXGI_FORMAT_R8G8B8A8_UNORM,
                                             DXGI_FORMAT_D32_FLOAT);
    scene.GetShadowManager().SetDevice(SharedDevice());
    scene.GetMeshManager().SetDevice(SharedDevice());
    scene.GetSkinnedMeshManager().SetDevice(SharedDevice());
    // The formats of both targets must match those given to the pass above.
    const auto colorDesc = CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_R8G8B8A8_UNORM, Width, Height, 1, 1, 1, 0,
                                                        D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    const auto depthDesc = CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_D32_FLOAT, Width, Height, 1, 1, 1, 0,
                                                        D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
    output.AttachTexture(AttachmentPoint::Color0, TestDevice().CreateTexture(colorDesc));
    output.AttachTexture(AttachmentPoint::DepthStencil, TestDevice().CreateTexture(depthDesc));
    list = TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT).GetCommandList();
    LookAt({0, 2, -6}, {0, 0, 0});
    // Starts the fog far beyond the camera's far plane of 100, so it does not tint the colours
    // under test.
    scene.SetFogStart(1000.0f);
    scene.SetFogRange(1.0f);
}

void SceneRenderTest::TearDown()
{
    // Submits the list still open after SetUp or the last Render. It is null if SetUp did not get
    // as far as opening one.
    if (list)
        TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT).ExecuteCommandList(list);
    list.reset();
    pass.reset();
    FrameworkTest::TearDown();
}

std::shared_ptr<Device> SceneRenderTest::SharedDevice()
{
    // The test device outlives every test; the pointer does not own it.
    return std::shared_ptr<Device>(&TestDevice(), [](Device*) {});
}

// The material may be null, but data needs at least one vertex, because the bounding box is built
// from the positions. The box is in the mesh's own space, before any node transform.
std::shared_ptr<Mesh> SceneRenderTest::Upload(const MeshData& data, std::shared_ptr<Material> material)
{
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertexBuffer(0, list->CopyVertexBuffer(data.vertices.size(), data.vertices.data()));
    if (!data.indices.empty())
        mesh->SetIndexBuffer(list->CopyIndexBuffer(data.indices.size(), data.indices.data()));
    mesh->SetMaterial(std::move(material));
    std::vector<XMFLOAT3> points;
    for (const MeshVertex& v : data.vertices)
        points.push_back(v.position);
    BoundingBox box;
    BoundingBox::CreateFromPoints(box, points.size(), points.data(), sizeof(XMFLOAT3));
    mesh->SetAABB(box);
    return mesh;
}

std::shared_ptr<MeshNode> SceneRenderTest::AddMeshNode(const std::string& name, const std::shared_ptr<Mesh>& mesh,
                                                       FXMMATRIX toParent, bool instanced)
{
    auto node = std::make_shared<MeshNode>(name, toParent);
    node->AddMesh(mesh);
    node->SetInstanced(instanced);
    scene.AddChild(node);
    return node;
}

std::shared_ptr<LightNode> SceneRenderTest::AddLight(int32_t type, FXMMATRIX toParent, XMFLOAT3 color, XMFLOAT3 ambient,
                                                     XMFLOAT3 attenuation, float spot)
{
    LightProps props;
    props.type = type;
    props.strength = color;
    props.ambient = ambient;
    props.attenuation = attenuation;
    props.spot = spot;
    auto light = std::make_shared<LightNode>("LightNode", toParent, props);
    scene.AddChild(light);
    return light;
}

std::shared_ptr<ShadowCameraNode> SceneRenderTest::AddShadowCamera(XMFLOAT3 direction, int32_t mapSize)
{
    ShadowProps props;
    props.width = props.height = mapSize;
    auto group = scene.GetRoot()->GetGroupNode(0);
    auto shadowCamera = std::make_shared<ShadowCameraNode>("ShadowCamera", Orient({0, 0, 0}, direction), group, props);
    scene.AddChild(shadowCamera);
    // Runs after the node has joined the scene, so the camera starts out updated for its group.
    shadowCamera->UpdateShadowCamera();
    return shadowCamera;
}

void SceneRenderTest::LookAt(XMFLOAT3 eye, XMFLOAT3 target, XMFLOAT3 up)
{
    const XMMATRIX view = XMMatrixLookAtLH(XMLoadFloat3(&eye), XMLoadFloat3(&target), XMLoadFloat3(&up));
    // The node stores its placement in the world, hence the inverted view matrix.
    camera = std::make_shared<BasicCameraNode>("Camera", XMMatrixInverse(nullptr, view), XM_PIDIV4,
                                               float(Width) / float(Height), 0.1f, 100.0f);
}

// Divides by w, then maps -1..1 to pixels with y flipped, so the centre (0, 0) lands at (Width /
// 2, Height / 2). The point must lie in front of the camera. One on the right edge gives x =
// Width, which Frame::At clamps to the last column.
XMINT2 SceneRenderTest::Project(XMFLOAT3 point) const
{
    const XMMATRIX viewProjection = XMLoadFloat4x4(&camera->GetFromRoot()) * XMLoadFloat4x4(&camera->GetProjection());
    const XMVECTOR clip = XMVector3TransformCoord(XMLoadFloat3(&point), viewProjection);
    return {static_cast<int32_t>((XMVectorGetX(clip) * 0.5f + 0.5f) * Width),
            static_cast<int32_t>((0.5f - XMVectorGetY(clip) * 0.5f) * Height)};
}

Frame SceneRenderTest::Render(int64_t totalTime)
{
    auto& queue = TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT);
    const float green[4] = {0, 1, 0, 1};
    // A pixel that the pass does not write stays green in the frame.
    list->ClearTexture(output.GetTexture(AttachmentPoint::Color0), green);
    pass->Render(scene, camera, background, output, GameTimerDelta{16'000'000, totalTime}, *list);
    // The wait must come before the readback, which would otherwise copy a target still being
    // drawn.
    queue.WaitForFenceValue(queue.ExecuteCommandList(list));
    list = queue.GetCommandList();

    Frame frame;
    frame.width = Width;
    frame.height = Height;
    frame.rgba = ReadSubresource(TestDevice(), output.GetTexture(AttachmentPoint::Color0)->GetD3D12Resource().Get(), 0);
    ++framesRendered;
    if (goldenFrames) {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The first frame takes the test's name and later ones a number, so the second is saved as
        // name-2. The order of Render calls therefore ties each frame to its golden image.
        const std::string name = framesRendered == 1 ? test : test + "-" + std::to_string(framesRendered);
        EXPECT_EQ(CheckGolden(std::filesystem::path(ENGINE_SOURCE_DIR) / "tests/golden/scenes", name, frame), "");
    }
    return frame;
}
