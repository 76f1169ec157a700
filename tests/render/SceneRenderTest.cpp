// Small scenes rendered through the real effects and the scene pass on the stand-in, checked
// the way a person looks at them: which face is brighter, where light reaches, what the fog
// hides, where shadows fall, what moves.

#include "SceneRenderSupport.h"

#include "d3d12/CommandList.h"
#include "d3d12/ResourceStateTracker.h"
#include "d3d12/Texture.h"
#include "scene/MeshManager.h"

#include <d3dx12.h>

#include <algorithm>

using namespace DirectX;

namespace {
// Builds a scene in code, renders it and judges the picture by comparing brightness or colour at
// chosen points. A typical test records its uploads on the fixture's command list, adds nodes and
// lights, places the camera with LookAt, calls Render and samples the frame where Project says a
// root-space point lands. Uploads have to precede the Render that draws them, because Render runs
// the list they were recorded on. Most checks compare two samples or leave a wide margin, so they
// hold without exact shading values. The last few tests look at resources, or at an output that
// must stay untouched, instead.
constexpr XMFLOAT3 White{1, 1, 1};

// The tolerance applies to each channel separately and is inclusive, so 0 demands an exact match.
bool Near(Rgb a, Rgb b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Adding 0.5 before the cast rounds to the nearest byte, as the cast alone would cut off the
// fraction. The default background (0.1, 0.2, 0.4) becomes (26, 51, 102). Its red is 25.5 before
// rounding, right on the boundary, so comparisons with a rendered background need a tolerance of
// at least 1.
Rgb Bytes(const std::array<float, 4>& color)
{
    return {int(color[0] * 255 + 0.5f), int(color[1] * 255 + 0.5f), int(color[2] * 255 + 0.5f)};
}

// The expected order follows from the angle between each face normal and the reversed light
// direction (0.3, 1, -0.5), whose length is about 1.16. The cosines are 0.86 for the top, 0.43 for
// the front (-Z) and 0.26 for the right (+X). Changing the direction can reorder the faces, and
// the camera must stay where it sees these three.
TEST_F(SceneRenderTest, CubeFacesAreOrderedByTheLightAndTheBackgroundFillsTheRest)
{
    AddMeshNode("cube", Upload(BoxData({0, 0, 0}, {1, 1, 1}), ColorMaterial(White)), XMMatrixIdentity());
    // Light arriving from above, a little from the front and the right: top, then front, then right.
    AddLight(LightType_Directional, Orient({0, 5, 0}, {-0.3f, -1.0f, 0.5f}), White, {0.05f, 0.05f, 0.05f});
    LookAt({3, 3, -4}, {0, 0, 0});
    const Frame frame = Render();

    // Project works from the current camera, so the samples are only meaningful after LookAt. Each
    // point is the centre of one cube face.
    const int top = frame.At(Project({0, 1, 0})).Luminance();
    const int front = frame.At(Project({0, 0, -1})).Luminance();
    const int right = frame.At(Project({1, 0, 0})).Luminance();
    // A failed EXPECT lets the test go on, so the background is still checked. The streamed text
    // is evaluated only on failure, which means a passing frame is never saved.
    EXPECT_PIXELS(top > front + 15 && front > right + 15, frame, "cube_faces")
        << "top " << top << ", front " << front << ", right " << right;
    EXPECT_PIXELS(Near(frame.At(2, 2), Bytes(background), 1) &&
                      Near(frame.At(Width - 3, Height - 3), Bytes(background), 1),
                  frame, "cube_background");
}

// Neither light has an ambient part, so ground outside their reach should be close to black. The
// ground box is centred at y = -0.05 with half height 0.05, which puts its top face exactly at y =
// 0, where the samples are taken.
TEST_F(SceneRenderTest, PointAndSpotLightsLightOnlyWhatTheyReach)
{
    AddMeshNode("ground", Upload(BoxData({0, -0.05f, 0}, {10, 0.05f, 10}), ColorMaterial(White)), XMMatrixIdentity());
    AddLight(LightType_Point, XMMatrixTranslation(-4, 1, 0), White, {0, 0, 0}, {1, 0, 1});
    AddLight(LightType_Spot, Orient({4, 3, 0}, {0, -1, 0}), White, {0, 0, 0}, {1, 0, 0}, 0.3f);
    // The view is straight down apart from a 0.01 offset. The default up vector +Y would be almost
    // parallel to it and leave the camera's roll undefined, so +Z is passed as up.
    LookAt({0, 14, -0.01f}, {0, 0, 0}, {0, 0, 1});
    const Frame frame = Render();

    // The point light hangs 1 above its near sample and about 6.1 from the far one. The spot hangs
    // 3 above its centre, and the sample 2.5 to the side lies about 40 degrees off its axis. The
    // last sample is about 6.1 from the point light and 5.3 sideways from the spot's axis.
    const int underPoint = frame.At(Project({-4, 0, 0})).Luminance();
    const int farFromPoint = frame.At(Project({-4, 0, -6})).Luminance();
    const int spotCentre = frame.At(Project({4, 0, 0})).Luminance();
    const int besideSpot = frame.At(Project({4, 0, 2.5f})).Luminance();
    const int between = frame.At(Project({0.5f, 0, 4})).Luminance();
    EXPECT_PIXELS(underPoint > 150 && farFromPoint < 60, frame, "point_reach")
        << "under the point light " << underPoint << ", far from it " << farFromPoint;
    EXPECT_PIXELS(spotCentre > 150 && besideSpot < 60, frame, "spot_reach")
        << "spot centre " << spotCentre << ", outside the cone " << besideSpot;
    EXPECT_PIXELS(between < 60, frame, "unlit_between") << between;
}

TEST_F(SceneRenderTest, FarObjectsFadeToTheFogColour)
{
    const auto box = Upload(BoxData({0, 0, 0}, {1, 1, 1}), ColorMaterial({0.2f, 0.9f, 0.2f}));
    AddMeshNode("near", box, XMMatrixTranslation(-1.5f, 0, 4));
    AddMeshNode("far", box, XMMatrixTranslation(8, 0, 40));
    AddLight(LightType_Directional, Orient({0, 0, 0}, {0, 0, 1}), White, {0.2f, 0.2f, 0.2f});
    LookAt({0, 0, 0}, {0, 0, 1});
    scene.SetFogColor({0.8f, 0.3f, 0.3f, 1.0f});
    scene.SetFogStart(6.0f);
    scene.SetFogRange(20.0f);
    const Frame frame = Render();

    // The fog colour in bytes: 0.8 * 255 = 204 and 0.3 * 255 = 76.5, rounded to 77.
    const Rgb fog{204, 77, 77};
    const Rgb farPixel = frame.At(Project({8, 0, 39}));
    const Rgb nearPixel = frame.At(Project({-1.5f, 0, 3}));
    EXPECT_PIXELS(Near(farPixel, fog, 3), frame, "fog_far") << farPixel.r << "," << farPixel.g << "," << farPixel.b;
    EXPECT_PIXELS(nearPixel.g > nearPixel.r + 60, frame, "fog_near") << nearPixel.r << "," << nearPixel.g;
}

// The sun falls at 45 degrees, so the box's upper right edge at x = 1, y = 2 throws its shadow to
// x = 3 on the ground. The shadow covers x from 1 to 3 and z from -1 to 1. The sample at x = 2 is
// in the middle of it, and the one at z = -3 is outside.
TEST_F(SceneRenderTest, ABoxShadowsTheGroundAndLitFacesShowNoStripes)
{
    AddMeshNode("ground", Upload(BoxData({0, -0.05f, 0}, {6, 0.05f, 6}), ColorMaterial(White)), XMMatrixIdentity());
    AddMeshNode("box", Upload(BoxData({0, 1, 0}, {1, 1, 1}), ColorMaterial(White)), XMMatrixIdentity());
    // The sun comes from the left and above: the shadow falls to the right of the box.
    const XMFLOAT3 sun{1, -1, 0};
    AddLight(LightType_Directional, Orient({0, 8, 0}, sun), White, {0.2f, 0.2f, 0.2f});
    AddShadowCamera(sun, 1024);
    LookAt({0, 9, -9}, {1, 0, 0});
    const Frame frame = Render();

    const int shadowed = frame.At(Project({2.0f, 0, 0})).Luminance();
    const int beside = frame.At(Project({2.0f, 0, -3.0f})).Luminance();
    EXPECT_PIXELS(shadowed + 60 < beside, frame, "shadow_under_box") << "shadow " << shadowed << ", lit " << beside;

    // Lit surfaces facing the light at a slant are evenly lit: no acne stripes.
    int lowest = 255, highest = 0;
    // The grid lies on the sunward side of the box, which begins at x = -1, so no sample may be in
    // shadow. The steps of 0.25 and 0.5 are exact in binary, so both loops reach their end values:
    // 15 by 17 samples.
    for (float x = -5.0f; x <= -1.5f; x += 0.25f) {
        for (float z = -4.0f; z <= 4.0f; z += 0.5f) {
            const int value = frame.At(Project({x, 0, z})).Luminance();
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
    }
    EXPECT_PIXELS(highest - lowest <= 6, frame, "shadow_acne") << "lit ground from " << lowest << " to " << highest;
    // The box top has the same normal as the ground, and a directional light does not weaken with
    // distance, so the two must match in brightness. A top that shadowed itself would come out
    // darker.
    const int boxTop = frame.At(Project({-0.3f, 2, 0})).Luminance();
    EXPECT_PIXELS(std::abs(boxTop - beside) <= 6, frame, "shadow_box_top")
        << "box top " << boxTop << ", ground " << beside;
}

std::shared_ptr<Material> GlassMaterial(XMFLOAT3 color, float opacity)
{
    auto glass = ColorMaterial(color);
    MaterialProperties properties = glass->GetMaterialProperties();
    properties.Opacity = opacity;
    glass->SetMaterialProperties(properties);
    return glass;
}

TEST_F(SceneRenderTest, TransparentMeshesBlendOverWhatIsBehindThemFarthestFirstAndCastShadows)
{
    // A green wall behind half-transparent panes: a red one, nearer the camera a blue one
    // (instanced) overlapping it in the middle, and a small yellow one nearest. The sun shines from above and behind
    // them, so their shadows fall on the ground in front of them.
    AddMeshNode("ground", Upload(BoxData({0, -0.05f, 0}, {6, 0.05f, 6}), ColorMaterial(White)), XMMatrixIdentity());
    AddMeshNode("wall", Upload(BoxData({0, 1, 4}, {3, 1, 0.5f}), ColorMaterial({0, 1, 0})), XMMatrixIdentity());
    AddMeshNode("red", Upload(BoxData({-0.6f, 1, 1.5f}, {0.8f, 0.6f, 0.1f}), GlassMaterial({1, 0, 0}, 0.5f)),
                XMMatrixIdentity());
    AddMeshNode("blue", Upload(BoxData({0.6f, 1, 0.5f}, {0.8f, 0.6f, 0.1f}), GlassMaterial({0, 0, 1}, 0.5f)),
                XMMatrixIdentity(), true);
    // Nearest, drawn after the instanced pane: the static effect takes the list back from the
    // instanced effect's root signature and must bind its lights again.
    AddMeshNode("yellow", Upload(BoxData({-1.5f, 1, -0.5f}, {0.3f, 0.3f, 0.1f}), GlassMaterial({1, 1, 0}, 0.5f)),
                XMMatrixIdentity());
    const XMFLOAT3 sun{0, -1, -1};
    AddLight(LightType_Directional, Orient({0, 8, 0}, sun), White, {0.3f, 0.3f, 0.3f});
    AddShadowCamera(sun, 1024);
    LookAt({0, 1.5f, -6}, {0, 1, 2});
    const Frame frame = Render();

    // Through the red pane alone the wall still shows: red over green, neither red nor green
    // alone (the panes face away from the sun and show only its ambient light).
    const Rgb red = frame.At(Project({-1.1f, 1.0f, 1.4f}));
    EXPECT_PIXELS(red.r > red.b + 50 && red.g > 50, frame, "transparent_red_over_wall")
        << red.r << "," << red.g << "," << red.b;
    const Rgb blue = frame.At(Project({1.1f, 1.0f, 0.4f}));
    EXPECT_PIXELS(blue.b > blue.r + 50 && blue.g > 50, frame, "transparent_instanced_blue")
        << blue.r << "," << blue.g << "," << blue.b;
    const Rgb yellow = frame.At(Project({-1.5f, 1.0f, -0.6f}));
    EXPECT_PIXELS(yellow.r > 50 && yellow.g > yellow.r && yellow.b < 20, frame, "transparent_after_instanced")
        << yellow.r << "," << yellow.g << "," << yellow.b;
    // Where they overlap, the nearer blue pane was drawn last: blue outweighs red.
    const Rgb both = frame.At(Project({0.0f, 1.0f, 0.4f}));
    EXPECT_PIXELS(both.b > both.r + 20, frame, "transparent_back_to_front") << both.r << "," << both.g << "," << both.b;

    const int shadowed = frame.At(Project({-1.1f, 0, 0.5f})).Luminance();
    const int beside = frame.At(Project({-1.1f, 0, -2.5f})).Luminance();
    EXPECT_PIXELS(shadowed + 40 < beside, frame, "transparent_shadow") << shadowed << " vs " << beside;
}

TEST_F(SceneRenderTest, ANormalMapChangesTheShadingOfAFlatQuad)
{
    // A quad facing the camera, lit from straight above it: flat it is dim; a normal map
    // tilting the surface up (+Y in tangent space) brightens it, and the inverted-Y bit
    // tilts it down instead.
    MeshData quad;
    AppendFace(quad, {0, 0, 0}, {0, 0, -1}, 1.0f);
    AddLight(LightType_Directional, Orient({0, 5, 0}, {0, -1, 0.6f}), White, {0.05f, 0.05f, 0.05f});
    LookAt({0, 0, -3}, {0, 0, 0});
    auto plain = ColorMaterial(White);
    auto mapped = ColorMaterial(White);
    auto inverted = ColorMaterial(White);
    const auto upward = SolidTexture(TestDevice(), *list, {128, 218, 218, 255}); // (0, 0.7, 0.7)
    mapped->SetTexture(TextureType::NormalTexture, upward);
    inverted->SetTexture(TextureType::NormalTexture, upward);
    inverted->SetInvertNormalY(true);
    const auto plainMesh = Upload(quad, plain);
    const auto mappedMesh = Upload(quad, mapped);
    const auto invertedMesh = Upload(quad, inverted);
    auto node = AddMeshNode("quad", plainMesh, XMMatrixIdentity());
    const int flat = Render().At(Project({0, 0, 0})).Luminance();

    scene.UnregisterNode(node);
    node->SetParent(nullptr);
    AddMeshNode("mapped", mappedMesh, XMMatrixIdentity());
    const Frame frame = Render();
    const int tilted = frame.At(Project({0, 0, 0})).Luminance();
    EXPECT_PIXELS(tilted > flat + 30, frame, "normal_map") << "flat " << flat << ", normal-mapped " << tilted;

    AddMeshNode("inverted", invertedMesh, XMMatrixTranslation(0, 0, -0.01f));
    const Frame invertedFrame = Render();
    const int down = invertedFrame.At(Project({0, 0, 0})).Luminance();
    EXPECT_PIXELS(down + 30 < flat, invertedFrame, "normal_map_inverted_y") << "flat " << flat << ", inverted " << down;
}

// The three crates share a name and so form one instance group, numbered in the order they are
// added: 0 in front, 1 behind the camera, 2 across the right edge. The order of the AddMeshNode
// calls therefore decides the indices expected below.
TEST_F(SceneRenderTest, InstancesBehindTheCameraAreCulledAndOnesAcrossTheSideAreDrawn)
{
    const auto box = Upload(BoxData({0, 0, 0}, {0.5f, 0.5f, 0.5f}), ColorMaterial({1, 0.8f, 0.2f}));
    AddLight(LightType_Directional, Orient({0, 0, 0}, {0, 0, 1}), White, {0.2f, 0.2f, 0.2f});
    LookAt({0, 0, 0}, {0, 0, 1});
    AddMeshNode("crate", box, XMMatrixTranslation(0, 0, 5), true);
    AddMeshNode("crate", box, XMMatrixTranslation(0, 0, -5), true);
    // The frustum's right side at z = 4.5 lies near x = 2.48: this box reaches across it.
    AddMeshNode("crate", box, XMMatrixTranslation(2.6f, 0, 5), true);
    const Frame frame = Render();

    // Read after Render, which fills the list for the current camera. The size check is an ASSERT
    // because the next lines index into the list.
    const std::vector<VisibleInstance>& visible = scene.GetMeshManager().GetVisibleList("crate");
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible[0].index, 0u);
    EXPECT_EQ(visible[1].index, 2u);
    const Rgb centre = frame.At(Project({0, 0, 4.5f}));
    // The third crate's centre, x = 2.6, is outside the frame, so only the row is taken from
    // Project. Column 125 looks at about x = 2.38 at that depth, between the crate's left side at
    // 2.1 and the frustum's edge at 2.48.
    const Rgb edge = frame.At(Width - 3, Project({2.6f, 0, 4.5f}).y);
    EXPECT_PIXELS(centre.r > 200 && centre.r > centre.b + 80, frame, "instanced_centre") << centre.r << "," << centre.b;
    EXPECT_PIXELS(edge.r > 200 && edge.r > edge.b + 80, frame, "instanced_edge") << edge.r << "," << edge.b;
}

// A vertical strip: the lower half follows bone 0, the upper half bone 1 through the fourth
// influence (three stored weights of zero).
MeshData TwoBoneStrip()
{
    MeshData strip;
    AppendFace(strip, {0, 0.5f, 0}, {0, 0, -1}, 0.5f);
    AppendFace(strip, {0, 1.5f, 0}, {0, 0, -1}, 0.5f);
    for (size_t i = 4; i < 8; ++i) {
        strip.vertices[i].weights = XMFLOAT3(0, 0, 0);
        strip.vertices[i].boneIndices[3] = 1;
    }
    return strip;
}

// A node of the mesh with two bone matrices, bone 0 at the identity and bone 1 at `upper`;
// the test moves the bones through the returned list.
std::shared_ptr<AnimatedMeshNode::BoneMatrixList> AddSkinnedNode(Scene& scene, std::shared_ptr<Mesh> mesh,
                                                                 FXMMATRIX upper)
{
    auto node = std::make_shared<AnimatedMeshNode>("strip", XMMatrixIdentity());
    node->AddMesh(std::move(mesh));
    auto bones = std::make_shared<AnimatedMeshNode::BoneMatrixList>(2);
    XMStoreFloat4x4(&(*bones)[0], XMMatrixIdentity());
    XMStoreFloat4x4(&(*bones)[1], upper);
    node->SetBoneMatrices(bones);
    scene.AddChild(node);
    return bones;
}

TEST_F(SceneRenderTest, SkinnedPixelsMoveWithTheBones)
{
    const auto bones = AddSkinnedNode(scene, Upload(TwoBoneStrip(), ColorMaterial(White)), XMMatrixIdentity());
    AddLight(LightType_Directional, Orient({0, 0, 0}, {0, 0, 1}), White, {0.1f, 0.1f, 0.1f});
    LookAt({0, 1.5f, -5}, {0, 1.5f, 0});

    const XMINT2 raised = Project({1.5f, 1.5f, 0});
    const XMINT2 lower = Project({0, 0.5f, 0});
    const Frame before = Render(0);
    XMStoreFloat4x4(&(*bones)[1], XMMatrixTranslation(1.5f, 0, 0));
    const Frame after = Render(500'000'000);
    EXPECT_PIXELS(Near(before.At(raised), Bytes(background), 2), before, "skinned_before");
    EXPECT_PIXELS(after.At(raised).Luminance() > 150, after, "skinned_after") << after.At(raised).Luminance();
    EXPECT_PIXELS(Near(before.At(lower), after.At(lower), 2), after, "skinned_lower_half_stays");
}

TEST_F(SceneRenderTest, ASkinnedTransparentMeshIsBlendedWhereItsBonesPutIt)
{
    // The upper half of a half-transparent red strip follows bone 1, moved to the right.
    AddSkinnedNode(scene, Upload(TwoBoneStrip(), GlassMaterial({1, 0, 0}, 0.5f)), XMMatrixTranslation(1.5f, 0, 0));
    AddLight(LightType_Directional, Orient({0, 0, 0}, {0, 0, 1}), White, {0.1f, 0.1f, 0.1f});
    LookAt({0, 1.5f, -5}, {0, 1.5f, 0});
    const Frame frame = Render();

    // Red over the blue background: both show.
    const Rgb raised = frame.At(Project({1.5f, 1.5f, 0}));
    const Rgb sky = Bytes(background);
    EXPECT_PIXELS(raised.r > sky.r + 60 && raised.b > 40 && raised.b < sky.b, frame, "skinned_transparent")
        << raised.r << "," << raised.g << "," << raised.b;
    EXPECT_PIXELS(Near(frame.At(Project({0, 1.5f, 0})), sky, 2), frame, "skinned_transparent_moved")
        << "the upper half left its bind place";
}

// The shadow texture must have the size the shadow camera was registered with, 256, and a
// single-channel float format.
TEST_F(SceneRenderTest, TheShadowTextureMatchesTheDepthMapItCopies)
{
    AddMeshNode("ground", Upload(BoxData({0, -0.05f, 0}, {6, 0.05f, 6}), ColorMaterial(White)), XMMatrixIdentity());
    AddLight(LightType_Directional, Orient({0, 8, 0}, {0, -1, 0.2f}), White);
    const auto shadowCamera = AddShadowCamera({0, -1, 0.2f}, 256);
    // An edit of the size after registration (the node menu allows it) changes nothing.
    shadowCamera->GetShadowProps().width = 1024;
    Render();
    ASSERT_NE(pass->GetShadowTexture(), nullptr);
    EXPECT_EQ(pass->GetShadowTexture()->GetD3D12ResourceDesc().Width, 256u);
    EXPECT_EQ(pass->GetShadowTexture()->GetD3D12ResourceDesc().Format, DXGI_FORMAT_R32_FLOAT);
}

TEST_F(SceneRenderTest, MaterialTexturesAreLeftReadyForPixelShaders)
{
    auto material = ColorMaterial(White);
    const auto texture = SolidTexture(TestDevice(), *list, {255, 255, 255, 255});
    material->SetTexture(TextureType::DiffuseTexture, texture);
    AddMeshNode("cube", Upload(BoxData({0, 0, 0}, {1, 1, 1}), material), XMMatrixIdentity());
    Render();
    const auto state = ResourceStateTracker::GetGlobalResourceState(texture->GetD3D12Resource().Get());
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->state, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
}

// A cleared frame would show (26, 51, 102) and a drawn white cube some other shade. Pure green
// with tolerance 0 can only be what the output held before the pass.
TEST_F(SceneRenderTest, WithoutACameraThePassRecordsNothing)
{
    AddMeshNode("cube", Upload(BoxData({0, 0, 0}, {1, 1, 1}), ColorMaterial(White)), XMMatrixIdentity());
    camera.reset();
    const Frame frame = Render();
    EXPECT_PIXELS(Near(frame.At(Width / 2, Height / 2), Rgb{0, 255, 0}, 0), frame, "no_camera")
        << "the output keeps what it had";
}
} // namespace
