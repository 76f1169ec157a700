// Every term of the lit pixel shader pinned by what one pixel shows: a quad facing the camera
// (or a ground with a box for the shadow), one light, and the pixel's colour against the value
// the term gives, worked out by hand in each case (before the display encoding, c^(1/2.2)).
// A term that is dropped, swapped or weighted wrongly moves the pixel by far more than the
// tolerance of 3 levels.

#include "SceneRenderSupport.h"

#include "d3d12/CommandList.h"
#include "scene/MeshNode.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

using namespace DirectX;

namespace {

constexpr int kTolerance = 3;

struct LightSpec {
    int32_t type;
    XMFLOAT3 position;
    XMFLOAT3 direction;
    XMFLOAT3 color;
    XMFLOAT3 ambient{0, 0, 0};
    XMFLOAT3 attenuation{1, 0, 0};
    float spot = 0.0f;
};

LightSpec Directional(XMFLOAT3 direction, float color, float ambient = 0.0f)
{
    return {LightType_Directional, {0, 0, 0}, direction, {color, color, color}, {ambient, ambient, ambient}};
}

LightSpec Point(XMFLOAT3 position, float color, float ambient, XMFLOAT3 attenuation)
{
    return {LightType_Point, position, {0, 0, 1}, {color, color, color}, {ambient, ambient, ambient}, attenuation};
}

LightSpec Spot(XMFLOAT3 position, XMFLOAT3 direction, float color, float ambient, XMFLOAT3 attenuation)
{
    return {LightType_Spot, position, direction, {color, color, color}, {ambient, ambient, ambient}, attenuation, 0.5f};
}

struct MaterialSpec {
    XMFLOAT3 diffuse{1, 1, 1};
    XMFLOAT3 specular{0, 0, 0};
    float power = 8.0f;
    XMFLOAT3 emissive{0, 0, 0};
    std::vector<std::pair<TextureType, std::array<uint8_t, 4>>> textures{};
    bool invertNormalY = false;
};

constexpr XMFLOAT3 Black{0, 0, 0};
constexpr XMFLOAT3 White{1, 1, 1};

// A light arriving along (0, 0.6, -0.8) on the quad (normal (0, 0, -1)), seen from (0, 0, -3):
// N.L = 0.8 and N.H = 1.8 / sqrt(3.6) = 0.94868, N.H^8 = 0.6561; the shader halves specular.
constexpr XMFLOAT3 kSlanted{0, -0.6f, 0.8f};
// Half of 0.94868^8: the highlight of a white light on a white specular colour at power 8.
constexpr float kHighlight = 0.5f * 0.6561f;

struct TermCase {
    const char* name;
    MaterialSpec material;
    std::vector<LightSpec> lights;
    XMFLOAT3 expected; // linear colour of the centre pixel
};

const TermCase kTermCases[] = {
    // Light from behind the quad: only its ambient reaches the front, times the albedo.
    {"DirectionalAmbient", {.diffuse = {0.8f, 0.6f, 0.4f}}, {Directional({0, 0, -1}, 1.0f, 0.5f)}, {0.4f, 0.3f, 0.2f}},
    {"DirectionalDiffuse", {}, {Directional(kSlanted, 0.6f)}, {0.48f, 0.48f, 0.48f}},
    {"DirectionalSpecular",
     {.diffuse = Black, .specular = White},
     {Directional(kSlanted, 1.0f)},
     {kHighlight, kHighlight, kHighlight}},
    // Behind the quad, 2 away, constant attenuation 2: half of the ambient 0.4.
    {"PointAmbient", {}, {Point({0, 0, 2}, 1.0f, 0.4f, {2, 0, 0})}, {0.2f, 0.2f, 0.2f}},
    // From (0, 1.5, -1.5): N.L = 0.7071.
    {"PointDiffuse", {}, {Point({0, 1.5f, -1.5f}, 0.7f, 0, {1, 0, 0})}, {0.495f, 0.495f, 0.495f}},
    {"PointSpecular",
     {.diffuse = Black, .specular = White},
     {Point({0, 1.2f, -1.6f}, 1.0f, 0, {1, 0, 0})},
     {kHighlight, kHighlight, kHighlight}},
    // 2 away: 1 / (1 + 0.3 * 2 + 0.1 * 4) = 0.5.
    {"PointAttenuation", {}, {Point({0, 0, -2}, 1.0f, 0, {1, 0.3f, 0.1f})}, {0.5f, 0.5f, 0.5f}},
    // Behind the quad and pointing at it: the ambient times attenuation and cone (1).
    {"SpotAmbient", {}, {Spot({0, 0, 2}, {0, 0, -1}, 1.0f, 0.4f, {2, 0, 0})}, {0.2f, 0.2f, 0.2f}},
    // ... and pointing away: the cone takes the ambient too.
    {"SpotAmbientOutsideTheCone", {}, {Spot({0, 0, 2}, {0, 0, 1}, 1.0f, 0.4f, {2, 0, 0})}, {0, 0, 0}},
    {"SpotDiffuse", {}, {Spot({0, 1.2f, -1.6f}, kSlanted, 0.6f, 0, {1, 0, 0})}, {0.48f, 0.48f, 0.48f}},
    {"SpotSpecular",
     {.diffuse = Black, .specular = White},
     {Spot({0, 1.2f, -1.6f}, kSlanted, 1.0f, 0, {1, 0, 0})},
     {kHighlight, kHighlight, kHighlight}},
    {"SpotAttenuation", {}, {Spot({0, 0, -2}, {0, 0, 1}, 1.0f, 0, {1, 0.3f, 0.1f})}, {0.5f, 0.5f, 0.5f}},
    {"Emissive", {.emissive = {0.3f, 0.2f, 0.1f}}, {}, {0.3f, 0.2f, 0.1f}},
    // An emissive map alone is its own colour; with an emissive colour that colour tints it.
    {"EmissiveMap", {.textures = {{TextureType::EmissiveTexture, {255, 128, 0, 255}}}}, {}, {1.0f, 0.502f, 0}},
    {"EmissiveMapTinted",
     {.emissive = {0.5f, 0.5f, 0.5f}, .textures = {{TextureType::EmissiveTexture, {255, 128, 0, 255}}}},
     {},
     {0.5f, 0.251f, 0}},
    // The specular map scales the specular colour: 0.502 of the highlight.
    {"SpecularMap",
     {.diffuse = Black, .specular = White, .textures = {{TextureType::SpecularTexture, {128, 128, 128, 255}}}},
     {Directional(kSlanted, 1.0f)},
     {0.1647f, 0.1647f, 0.1647f}},
    // The power map scales the power: 16 * 0.502 = 8.03, 0.5 * 0.94868^8.03 = 0.3275.
    {"SpecularPowerMap",
     {.diffuse = Black,
      .specular = White,
      .power = 16.0f,
      .textures = {{TextureType::SpecularPowerTexture, {128, 0, 0, 255}}}},
     {Directional(kSlanted, 1.0f)},
     {0.3275f, 0.3275f, 0.3275f}},
    // The map's normal (0, 0.71, 0.71) in tangent space tilts the quad up to face a light from
    // (0, 0.71, -0.71) (N.L = 1, flat it would be 0.71): 0.6 + 0.1 of ambient. With the green
    // channel pointing down the normal turns away from it (N.L = 0): the ambient alone.
    {"NormalMap",
     {.textures = {{TextureType::NormalTexture, {128, 218, 218, 255}}}},
     {Directional({0, -0.7071f, 0.7071f}, 0.6f, 0.1f)},
     {0.7f, 0.7f, 0.7f}},
    {"NormalMapWithYDown",
     {.textures = {{TextureType::NormalTexture, {128, 218, 218, 255}}}, .invertNormalY = true},
     {Directional({0, -0.7071f, 0.7071f}, 0.6f, 0.1f)},
     {0.1f, 0.1f, 0.1f}},
};

// What the display shows of a linear colour.
Rgb Encoded(XMFLOAT3 linear)
{
    auto channel = [](float c) { return int(std::pow(std::clamp(c, 0.0f, 1.0f), 1.0f / 2.2f) * 255.0f + 0.5f); };
    return {channel(linear.x), channel(linear.y), channel(linear.z)};
}

bool Near(Rgb a, Rgb b)
{
    return std::abs(a.r - b.r) <= kTolerance && std::abs(a.g - b.g) <= kTolerance && std::abs(a.b - b.b) <= kTolerance;
}

std::string Text(Rgb c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

class ShadingTermTest : public SceneRenderTest {
protected:
    void SetUp() override
    {
        SceneRenderTest::SetUp();
        goldenFrames = false;
        background = {0, 0, 0, 1};
        LookAt({0, 0, -3}, {0, 0, 0});
    }

    std::shared_ptr<Material> MakeMaterial(const MaterialSpec& spec)
    {
        MaterialProperties properties;
        properties.Diffuse = XMFLOAT4(spec.diffuse.x, spec.diffuse.y, spec.diffuse.z, 1);
        properties.Specular = XMFLOAT4(spec.specular.x, spec.specular.y, spec.specular.z, 1);
        properties.Emissive = XMFLOAT4(spec.emissive.x, spec.emissive.y, spec.emissive.z, 1);
        properties.SpecularPower = spec.power;
        auto material = std::make_shared<Material>(properties);
        for (const auto& [slot, texel] : spec.textures)
            material->SetTexture(slot, SolidTexture(TestDevice(), *list, texel));
        material->SetInvertNormalY(spec.invertNormalY);
        return material;
    }

    void AddLights(const std::vector<LightSpec>& lights)
    {
        for (const LightSpec& light : lights) {
            const XMMATRIX place = light.type == LightType_Point
                                       ? XMMatrixTranslation(light.position.x, light.position.y, light.position.z)
                                       : Orient(light.position, light.direction);
            AddLight(light.type, place, light.color, light.ambient, light.attenuation, light.spot);
        }
    }

    // A 4 x 4 quad through the origin facing the camera, filling the frame.
    std::shared_ptr<MeshNode> AddQuad(std::shared_ptr<Material> material, float half = 2.0f, bool instanced = false)
    {
        MeshData quad;
        AppendFace(quad, {0, 0, 0}, {0, 0, -1}, half);
        return AddMeshNode("quad", Upload(quad, std::move(material)), XMMatrixIdentity(), instanced);
    }

    // The point of the plane z = 0 under the centre of a pixel.
    XMFLOAT3 Unproject(XMINT2 pixel) const
    {
        const XMMATRIX viewProjection =
            XMLoadFloat4x4(&camera->GetFromRoot()) * XMLoadFloat4x4(&camera->GetProjection());
        const XMMATRIX inverse = XMMatrixInverse(nullptr, viewProjection);
        const float x = (pixel.x + 0.5f) / Width * 2.0f - 1.0f;
        const float y = 1.0f - (pixel.y + 0.5f) / Height * 2.0f;
        const XMVECTOR nearPoint = XMVector3TransformCoord(XMVectorSet(x, y, 0, 1), inverse);
        const XMVECTOR farPoint = XMVector3TransformCoord(XMVectorSet(x, y, 1, 1), inverse);
        const float t = -XMVectorGetZ(nearPoint) / (XMVectorGetZ(farPoint) - XMVectorGetZ(nearPoint));
        XMFLOAT3 point;
        XMStoreFloat3(&point, XMVectorLerp(nearPoint, farPoint, t));
        return point;
    }

    void ExpectPixel(const Frame& frame, XMINT2 pixel, XMFLOAT3 expectedLinear, const std::string& name)
    {
        const Rgb actual = frame.At(pixel);
        const Rgb expected = Encoded(expectedLinear);
        EXPECT_PIXELS(Near(actual, expected), frame, "term_" + name)
            << name << ": pixel (" << pixel.x << ", " << pixel.y << ") is " << Text(actual) << ", expected "
            << Text(expected);
    }
};

// Each case drawn by the lit effect and by the instanced one (their pixel shaders share the
// lighting code but are separate programs).
class ShadingTermCase : public ShadingTermTest, public ::testing::WithParamInterface<std::tuple<TermCase, bool>> {};

TEST_P(ShadingTermCase, TheCentrePixelShowsTheTermsValue)
{
    const auto& [c, instanced] = GetParam();
    AddQuad(MakeMaterial(c.material), 2.0f, instanced);
    AddLights(c.lights);
    const Frame frame = Render();
    ExpectPixel(frame, Project({0, 0, 0}), c.expected, std::string(c.name) + (instanced ? "_instanced" : ""));
}

INSTANTIATE_TEST_SUITE_P(Terms, ShadingTermCase, ::testing::Combine(::testing::ValuesIn(kTermCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<TermCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Instanced" : "");
                         });

TEST_F(ShadingTermTest, TheSpotConeIsFullInsideFadesAcrossItsEdgeAndDarkOutside)
{
    // From (0, 0, -2) along +Z with a cone of 0.5 rad: full within 0.4 rad, smooth to 0 at 0.5.
    AddQuad(MakeMaterial({}));
    AddLights({Spot({0, 0, -2}, {0, 0, 1}, 0.8f, 0, {1, 0, 0})});
    const Frame frame = Render();
    for (const float angle : {0.3f, 0.45f, 0.6f}) {
        const XMINT2 pixel = Project({2.0f * std::tan(angle), 0, 0});
        const XMFLOAT3 p = Unproject(pixel);
        const XMVECTOR toLight = XMVector3Normalize(XMVectorSet(-p.x, -p.y, -2.0f - p.z, 0));
        const float cosAngle = -XMVectorGetZ(toLight); // the light points along +Z
        const float outer = std::cos(0.5f), inner = std::cos(0.4f);
        const float t = std::clamp((cosAngle - outer) / (inner - outer), 0.0f, 1.0f);
        const float cone = t * t * (3.0f - 2.0f * t);
        const float lit = 0.8f * cosAngle * cone; // N.L equals the angle's cosine here
        ExpectPixel(frame, pixel, {lit, lit, lit}, "spot_cone_" + std::to_string(angle));
    }
}

TEST_F(ShadingTermTest, FogBlendsTheDisplayedColourTowardTheFogByDistance)
{
    // The centre is 3 away: fog from 1 over 4 gives half of the fog colour over the encoded 0.5.
    AddQuad(MakeMaterial({}));
    AddLights({Directional({0, 0, -1}, 1.0f, 0.5f)});
    scene.SetFogColor({1.0f, 0.0f, 0.0f, 1.0f});
    scene.SetFogStart(1.0f);
    scene.SetFogRange(4.0f);
    const Frame frame = Render();
    const Rgb actual = frame.At(Project({0, 0, 0}));
    const float shown = std::pow(0.5f, 1.0f / 2.2f);
    const Rgb expected{int((0.5f * shown + 0.5f) * 255 + 0.5f), int(0.5f * shown * 255 + 0.5f),
                       int(0.5f * shown * 255 + 0.5f)};
    EXPECT_PIXELS(Near(actual, expected), frame, "term_fog") << Text(actual) << ", expected " << Text(expected);
}

TEST_F(ShadingTermTest, ABumpMapTiltsTheNormalAgainstTheHeightSlope)
{
    // Heights rising along u by 1/64 a texel over 64 texels: about 1 per u (65535ths), and u runs over the quad's
    // 4 units, so the slope is 0.25 a unit along +X. The normal tilts against it:
    // normalize(-0.25, 0, -1). Light along (0.8, 0, 0.6) then gives N.L = 0.7761 (flat 0.6).
    // The heights have 16 bits: the rasteriser filters 8-bit texels to 8 bits, too coarse for
    // the slope between neighbouring pixels.
    std::vector<uint16_t> ramp;
    for (int i = 0; i < 64; ++i)
        ramp.insert(ramp.end(), {uint16_t(i * 1024), 0});
    auto material = MakeMaterial({});
    material->SetTexture(TextureType::BumpTexture,
                         TexelsTexture(TestDevice(), *list, DXGI_FORMAT_R16G16_UNORM, 64, 1, ramp.data()));
    AddQuad(material);
    AddLights({Directional({0.8f, 0, 0.6f}, 0.6f)});
    const Frame frame = Render();
    ExpectPixel(frame, Project({0, 0, 0}), {0.4657f, 0.4657f, 0.4657f}, "bump");
}

TEST_F(ShadingTermTest, ShadowsDarkenTheDirectionalLightInsideTheMapAndNothingOutsideIt)
{
    // A sun along (1, -1, 0) (colour 0.6, ambient 0.2) over a white ground: lit ground shows
    // 0.2 + 0.6 * 0.7071, ground in the floating box's shadow (cast toward +X) the ambient 0.2
    // alone. The shadow map is fitted to the ground and the box; a second ground added
    // afterwards lies outside the map and is lit.
    AddMeshNode("ground", Upload(BoxData({0, -0.05f, 0}, {3, 0.05f, 3}), ColorMaterial(White)), XMMatrixIdentity());
    AddMeshNode("box", Upload(BoxData({0, 1.5f, 0}, {1, 0.5f, 1}), ColorMaterial(White)), XMMatrixIdentity());
    const XMFLOAT3 sun{1, -1, 0};
    AddLights({Directional(sun, 0.6f, 0.2f)});
    AddShadowCamera(sun, 512);
    AddMeshNode("far ground", Upload(BoxData({11, -0.05f, 0}, {1.5f, 0.05f, 1.5f}), ColorMaterial(White)),
                XMMatrixIdentity());
    LookAt({5, 10, -9}, {5.5f, 0, 0});
    const Frame frame = Render();
    const float lit = 0.2f + 0.6f * 0.7071f;
    ExpectPixel(frame, Project({2.0f, 0, -0.3f}), {0.2f, 0.2f, 0.2f}, "shadow_inside");
    ExpectPixel(frame, Project({2.0f, 0, -2.2f}), {lit, lit, lit}, "shadow_lit_inside_the_map");
    ExpectPixel(frame, Project({11, 0, 0}), {lit, lit, lit}, "shadow_outside_the_map");
}

// Every case once drawn by the skinned effect and once by the instanced skinned one.
template <size_t N, class Case>
std::vector<std::pair<Case, bool>> Cross(const Case (&cases)[N])
{
    std::vector<std::pair<Case, bool>> crossed;
    for (const Case& c : cases)
        for (const bool instanced : {false, true})
            crossed.emplace_back(c, instanced);
    return crossed;
}

// Four bones moving a small quad by (0.8, 0), (0, 0.8), (-0.8, 0) and (0, -0.8): the quad lands
// at the sum of the moves weighted by the vertex weights, the fourth weight being 1 minus the
// three stored ones.
TEST_F(ShadingTermTest, SkinningMovesVerticesByTheWeightedBonesWithOneToFourInfluences)
{
    struct Influences {
        const char* name;
        XMFLOAT3 weights;
        XMFLOAT2 expected;
    };
    const Influences cases[] = {
        {"one", {1, 0, 0}, {0.8f, 0}},
        {"two", {0.25f, 0.75f, 0}, {0.2f, 0.6f}},
        {"three", {0.2f, 0.3f, 0.5f}, {-0.24f, 0.24f}},
        {"four", {0.1f, 0.2f, 0.3f}, {-0.16f, -0.16f}},
    };
    auto bones = std::make_shared<AnimatedMeshNode::BoneMatrixList>(4);
    const XMFLOAT3 moves[4] = {{0.8f, 0, 0}, {0, 0.8f, 0}, {-0.8f, 0, 0}, {0, -0.8f, 0}};
    for (int i = 0; i < 4; ++i)
        XMStoreFloat4x4(&(*bones)[i], XMMatrixTranslation(moves[i].x, moves[i].y, moves[i].z));
    AddLights({Directional({0, 0, 1}, 0.0f, 1.0f)});

    std::shared_ptr<AnimatedMeshNode> previous;
    for (const auto& [c, instanced] : Cross(cases)) {
        MeshData quad;
        AppendFace(quad, {0, 0, 0}, {0, 0, -1}, 0.25f);
        for (MeshVertex& v : quad.vertices) {
            v.weights = c.weights;
            for (uint32_t i = 0; i < 4; ++i)
                v.boneIndices[i] = i;
        }
        if (previous) {
            scene.UnregisterNode(previous);
            previous->SetParent(nullptr);
        }
        previous = std::make_shared<AnimatedMeshNode>(std::string(c.name) + (instanced ? " instanced" : ""),
                                                      XMMatrixIdentity());
        previous->SetInstanced(instanced);
        previous->AddMesh(Upload(quad, ColorMaterial(White)));
        previous->SetBoneMatrices(bones);
        scene.AddChild(previous);
        const Frame frame = Render();

        // The centre of the drawn pixels: a quad parallel to the image keeps its centre.
        double sumX = 0, sumY = 0, count = 0;
        for (uint32_t y = 0; y < Height; ++y) {
            for (uint32_t x = 0; x < Width; ++x) {
                if (frame.At(int(x), int(y)).Luminance() > 128) {
                    sumX += x + 0.5;
                    sumY += y + 0.5;
                    ++count;
                }
            }
        }
        ASSERT_GT(count, 0) << c.name;
        const XMVECTOR clip =
            XMVector3TransformCoord(XMVectorSet(c.expected.x, c.expected.y, 0, 1),
                                    XMLoadFloat4x4(&camera->GetFromRoot()) * XMLoadFloat4x4(&camera->GetProjection()));
        const double expectedX = (XMVectorGetX(clip) * 0.5 + 0.5) * Width;
        const double expectedY = (0.5 - XMVectorGetY(clip) * 0.5) * Height;
        EXPECT_PIXELS(std::abs(sumX / count - expectedX) < 1.0 && std::abs(sumY / count - expectedY) < 1.0, frame,
                      std::string("term_skinning_") + c.name + (instanced ? "_instanced" : ""))
            << c.name << " influence(s)" << (instanced ? ", instanced" : "") << ": the quad is centred at ("
            << sumX / count << ", " << sumY / count << "), expected (" << expectedX << ", " << expectedY << ")";
    }
}

} // namespace
