// Root signatures and pipeline states built from shader objects.
#include "ResourceTestSupport.h"

#include "d3d12/ComputePipelineState.h"
#include "d3d12/GraphicsPipelineState.h"
#include "d3d12/RootSignature.h"
#include "d3d12/Shader.h"

#include <d3dx12.h>

#include <map>
#include <stdexcept>

namespace {

class PipelineTest : public FrameworkTest {};

// Parameter indices matter here: 0 to 6 are root CBVs, 7 to 9 are descriptor tables and 10 holds
// root constants. The bit masks and descriptor counts checked below are addressed by these
// indices. Table 7 mixes UAVs and SRVs, so it shows that a table lands in the right heap mask even
// when its ranges differ in type.
TEST_F(PipelineTest, RootSignatureMasksAndTableSizesFollowTheFirstRange)
{
    const CD3DX12_DESCRIPTOR_RANGE1 textures(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 11, 0);
    const CD3DX12_DESCRIPTOR_RANGE1 samplers(D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1, 0);
    // The SRV range starts at t11 because `textures` already takes t0 to t10. Overlapping
    // registers within one root signature would make serialisation fail.
    const CD3DX12_DESCRIPTOR_RANGE1 outputs[] = {{D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 2, 0},
                                                 {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 3, 11}};
    CD3DX12_ROOT_PARAMETER1 parameters[11];
    for (UINT i = 0; i < 7; ++i)
        parameters[i].InitAsConstantBufferView(i);
    parameters[7].InitAsDescriptorTable(2, outputs);
    parameters[8].InitAsDescriptorTable(1, &textures);
    parameters[9].InitAsDescriptorTable(1, &samplers);
    // Four 32-bit values at b7, the first constant register after the CBVs at b0 to b6.
    parameters[10].InitAsConstants(4, 7);
    CD3DX12_VERSIONED_ROOT_SIGNATURE_DESC desc;
    // The description keeps pointers to `parameters` and to the ranges instead of copying them, so
    // these locals must stay alive until the root signature has been created.
    desc.Init_1_1(11, parameters);

    const auto rootSignature = TestDevice().CreateRootSignature("Masks", desc);
    EXPECT_NE(rootSignature->GetD3D12RootSignature(), nullptr);
    // One bit per root parameter: tables 7 and 8 give 0x80 | 0x100 = 0x180. The sampler table at 9
    // gives 0x200 in its own mask, because samplers live in a separate heap.
    EXPECT_EQ(rootSignature->GetDescriptorTableBitMask(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV), 0x180u);
    EXPECT_EQ(rootSignature->GetDescriptorTableBitMask(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER), 0x200u);
    EXPECT_EQ(rootSignature->GetDescriptorTableBitMask(D3D12_DESCRIPTOR_HEAP_TYPE_RTV), 0u);
    // The counts of a table's ranges are summed: 2 UAVs + 3 SRVs = 5. A parameter that is no
    // table, such as the CBV at 0, reports 0.
    EXPECT_EQ(rootSignature->GetNumDescriptors(7), 5u);
    EXPECT_EQ(rootSignature->GetNumDescriptors(8), 11u);
    EXPECT_EQ(rootSignature->GetNumDescriptors(9), 1u);
    EXPECT_EQ(rootSignature->GetNumDescriptors(0), 0u);

    // The kept description is a deep copy: the caller's ranges may go.
    const D3D12_ROOT_SIGNATURE_DESC1& kept = rootSignature->GetRootSignatureDesc().Desc_1_1;
    // Fatal on mismatch, because the checks below index `pParameters` up to 8.
    ASSERT_EQ(kept.NumParameters, 11u);
    EXPECT_NE(kept.pParameters[8].DescriptorTable.pDescriptorRanges, &textures);
    EXPECT_EQ(kept.pParameters[8].DescriptorTable.pDescriptorRanges[0].NumDescriptors, 11u);
    EXPECT_EQ(kept.pParameters[7].DescriptorTable.pDescriptorRanges[1].BaseShaderRegister, 11u);

    // The layout repeats the per-table counts, indexed by root parameter and not by the order of
    // the tables, hence 11 at index 8.
    const DescriptorTableLayout layout = rootSignature->GetDescriptorTableLayout();
    EXPECT_EQ(layout.numParameters, 11u);
    EXPECT_EQ(layout.numDescriptorsPerTable[8], 11u);
}

TEST_F(PipelineTest, SerialisationFailureShowsTheSerialiserText)
{
    // Sampler ranges cannot share a table with other descriptors.
    const CD3DX12_DESCRIPTOR_RANGE1 mixed[] = {{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0},
                                               {D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1, 0}};
    CD3DX12_ROOT_PARAMETER1 parameter;
    parameter.InitAsDescriptorTable(2, mixed);
    CD3DX12_VERSIONED_ROOT_SIGNATURE_DESC desc;
    desc.Init_1_1(1, &parameter);

    // Capture has to begin before the failing call. The throw expectation after it is non-fatal,
    // so the capture is ended on the next line even if nothing is thrown.
    testing::internal::CaptureStderr();
    EXPECT_ANY_THROW(TestDevice().CreateRootSignature("Broken", desc));
    const std::string output = testing::internal::GetCapturedStderr();
    // The text must carry the name given by the caller as well as the serialiser's own message, so
    // that a failure can be traced to one root signature.
    EXPECT_NE(output.find("Root signature \"Broken\": "), std::string::npos) << output;
    EXPECT_NE(output.find("D3D12SerializeVersionedRootSignature"), std::string::npos) << output;
}

// Builds a root signature without parameters or samplers, enough for tests that look at pipeline
// descriptions and shader slots. The flag permits a vertex input layout, which D3D12 refuses to
// combine with a root signature that lacks it.
std::shared_ptr<RootSignature> EmptyRootSignature(Device& device)
{
    CD3DX12_VERSIONED_ROOT_SIGNATURE_DESC desc;
    desc.Init_1_1(0, nullptr, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
    return device.CreateRootSignature("Empty", desc);
}

// One set of pixel shader output formats and the description expected from it. In `formats` the
// keys 0 and 2 are colour slots and key 8 is depth. `rtvFormats` lists just the slots to check, so
// a slot left out of it is not compared.
struct FormatCase {
    const char* name;
    std::map<uint32_t, DXGI_FORMAT> formats;
    UINT numRenderTargets;
    std::map<uint32_t, DXGI_FORMAT> rtvFormats;
    DXGI_FORMAT dsvFormat;
};

// The number of render targets is the highest colour slot plus one, not the number of colour
// formats. With colours at 0 and 2 the count is 3, and slot 1 must be present as
// `DXGI_FORMAT_UNKNOWN`. Depth at key 8 does not count, so a depth-only set gives 0.
TEST_F(PipelineTest, RenderTargetCountFollowsTheHighestColourSlot)
{
    const FormatCase cases[] = {
        {"colour and depth",
         {{0, DXGI_FORMAT_R8G8B8A8_UNORM}, {8, DXGI_FORMAT_D32_FLOAT}},
         1,
         {{0, DXGI_FORMAT_R8G8B8A8_UNORM}},
         DXGI_FORMAT_D32_FLOAT},
        {"depth only", {{8, DXGI_FORMAT_D32_FLOAT}}, 0, {}, DXGI_FORMAT_D32_FLOAT},
        {"gap at 1",
         {{0, DXGI_FORMAT_R8G8B8A8_UNORM}, {2, DXGI_FORMAT_R16G16B16A16_FLOAT}, {8, DXGI_FORMAT_D32_FLOAT}},
         3,
         {{0, DXGI_FORMAT_R8G8B8A8_UNORM}, {1, DXGI_FORMAT_UNKNOWN}, {2, DXGI_FORMAT_R16G16B16A16_FLOAT}},
         DXGI_FORMAT_D32_FLOAT},
    };
    const auto rootSignature = EmptyRootSignature(TestDevice());
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto pixel = std::make_shared<PixelShader>(nullptr, "main", "Test_PS.cso");
        // `insert` leaves an entry that already exists under the same key unchanged, so these
        // cases rely on the new shader not having formats of its own in these slots.
        pixel->renderTargetFormats.insert(c.formats.begin(), c.formats.end());
        const auto pipeline = TestDevice().CreateGraphicsPipelineState(
            "Formats", rootSignature, std::make_shared<VertexShader>(nullptr, "main", "Test_VS.cso"), pixel);
        // `BuildDesc` is called without `Create`, so the description can be examined without the
        // driver building a pipeline from it.
        const D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = pipeline->BuildDesc();
        EXPECT_EQ(desc.NumRenderTargets, c.numRenderTargets);
        for (const auto& [index, format] : c.rtvFormats)
            EXPECT_EQ(desc.RTVFormats[index], format) << index;
        EXPECT_EQ(desc.DSVFormat, c.dsvFormat);
        // Defaults that do not depend on the formats: all sample bits set, one sample per pixel,
        // and triangles because the vertex shader's topology was left alone.
        EXPECT_EQ(desc.SampleMask, 0xFFFFFFFFu);
        EXPECT_EQ(desc.SampleDesc.Count, 1u);
        EXPECT_EQ(desc.PrimitiveTopologyType, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
    }

    // Without an entry at key 8 the pipeline object can still be constructed. The error appears as
    // `std::out_of_range` in `Create`, after which the pipeline must still report itself as not
    // created.
    auto noDepth = std::make_shared<PixelShader>(nullptr, "main", "Test_PS.cso");
    noDepth->renderTargetFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    const auto pipeline = TestDevice().CreateGraphicsPipelineState("No depth", rootSignature, nullptr, noDepth);
    EXPECT_THROW(pipeline->Create(), std::out_of_range);
    EXPECT_FALSE(pipeline->IsCreated());
}

// A depth-only pixel shader still supplies fixed-function state: the depth bias of 100 reaches the
// rasteriser description although `PS` stays empty. Topology comes from the vertex shader, so
// `Line` there replaces the triangle default.
TEST_F(PipelineTest, DepthOnlyPixelShaderCarriesStateButNoBytecode)
{
    const auto rootSignature = EmptyRootSignature(TestDevice());
    auto vertex = std::make_shared<VertexShader>(nullptr, "main", "Test_VS.cso");
    vertex->primitiveTopologyType = VertexShader::Line;
    auto pixel = std::make_shared<PixelShader>(nullptr, "main", "Test_PS.cso", true);
    pixel->SetDepthStencilFormat(DXGI_FORMAT_D32_FLOAT);
    pixel->rasterizerDesc.DepthBias = 100;
    const auto pipeline = TestDevice().CreateGraphicsPipelineState("Depth only", rootSignature, vertex, pixel);
    const D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = pipeline->BuildDesc();
    EXPECT_EQ(desc.PS.pShaderBytecode, nullptr);
    EXPECT_EQ(desc.RasterizerState.DepthBias, 100);
    EXPECT_EQ(desc.PrimitiveTopologyType, D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE);
    EXPECT_EQ(desc.NumRenderTargets, 0u);
}

// `SetShader` drops a stage that the pipeline kind cannot use, without throwing and without
// disturbing the shaders already set. Hull shows the other side: it is accepted by a graphics
// pipeline even though it was not passed at creation.
TEST_F(PipelineTest, ShadersOfTheWrongTypeAreIgnored)
{
    const auto rootSignature = EmptyRootSignature(TestDevice());
    const auto compute = std::make_shared<Shader>(nullptr, "main", ShaderType::Compute, "Test_CS.cso");
    const auto pixel = std::make_shared<PixelShader>(nullptr, "main", "Test_PS.cso");
    const auto hull = std::make_shared<Shader>(nullptr, "main", ShaderType::Hull, "Test_HS.cso");

    const auto computePipeline = TestDevice().CreateComputePipelineState("Compute", rootSignature, compute);
    computePipeline->SetShader(pixel);
    EXPECT_FALSE(computePipeline->HasShader(ShaderType::Pixel));
    // The same object must still be there, so the rejected pixel shader has not displaced the
    // compute shader.
    EXPECT_EQ(computePipeline->GetShader(ShaderType::Compute), compute);

    const auto graphicsPipeline = TestDevice().CreateGraphicsPipelineState("Graphics", rootSignature, nullptr, pixel);
    graphicsPipeline->SetShader(compute);
    graphicsPipeline->SetShader(hull);
    EXPECT_FALSE(graphicsPipeline->HasShader(ShaderType::Compute));
    // The vertex shader was passed as null, which leaves its slot empty instead of holding a null
    // entry that counts as present.
    EXPECT_FALSE(graphicsPipeline->HasShader(ShaderType::Vertex));
    EXPECT_EQ(graphicsPipeline->GetShader(ShaderType::Pixel), pixel);
    EXPECT_EQ(graphicsPipeline->GetShader(ShaderType::Hull), hull);
}

} // namespace
