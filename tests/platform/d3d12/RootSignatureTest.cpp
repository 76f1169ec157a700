// Root signature serialisation, its errors, pipeline creation against a root
// signature that lacks a register, and the live-object report.

#include "D3D12TestFixture.h"

#include "platform/d3d12/VulkanBridge.h"

#include <sstream>

namespace {

using RootSignatureTest = D3D12Test;

// Turns an optional error blob into a string. A null blob gives an empty string, so a missing
// error text shows up as a failed search in the caller, not as a null dereference. The text is
// read up to its first zero byte, so the blob has to hold a terminated string.
std::string ErrorText(ID3DBlob* blob)
{
    return blob ? static_cast<const char*>(blob->GetBufferPointer()) : "";
}

TEST_F(RootSignatureTest, SerialisedDescriptionRoundTripsThroughTheDeserializer)
{
    // Fields are type, count, base register, space, flags and table offset. The first range covers
    // t3 to t13 in space 0, the second u0 to u3 in space 1. Appending puts the first range at
    // offset 0, so it fills slots 0 to 10, and the explicit 20 leaves a gap before the second.
    D3D12_DESCRIPTOR_RANGE1 ranges[] = {
        {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 11, 3, 0, D3D12_DESCRIPTOR_RANGE_FLAG_NONE,
         D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND},
        {D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 4, 0, 1, D3D12_DESCRIPTOR_RANGE_FLAG_DESCRIPTORS_VOLATILE, 20},
    };
    D3D12_ROOT_PARAMETER1 params[5]{};
    // The five parameters cost 3 DWORDs for the constants, 2 for each of the three root
    // descriptors and 1 for the table: 10 in all, well under the limit of 64. Their registers must
    // not overlap either: the constants sit at b1 space 0 and the CBV at b0 space 1.
    params[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    params[0].Constants = {1, 0, 3};
    params[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    params[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
    params[1].Descriptor = {0, 1, D3D12_ROOT_DESCRIPTOR_FLAG_NONE};
    params[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_VERTEX;
    params[2].ParameterType = D3D12_ROOT_PARAMETER_TYPE_SRV;
    // Visibility is left at zero, which is D3D12_SHADER_VISIBILITY_ALL, so the round trip also
    // covers parameters seen by all stages. Register t0 stays clear of the table's t3 to t13.
    params[2].Descriptor = {0, 0, D3D12_ROOT_DESCRIPTOR_FLAG_DATA_STATIC};
    params[3].ParameterType = D3D12_ROOT_PARAMETER_TYPE_UAV;
    params[3].Descriptor = {7, 0, D3D12_ROOT_DESCRIPTOR_FLAG_NONE};
    params[4].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    params[4].DescriptorTable = {2, ranges};
    params[4].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_STATIC_SAMPLER_DESC sampler{};
    sampler.Filter = D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_BORDER;
    sampler.MipLODBias = 0.5f;
    sampler.MaxAnisotropy = 16;
    sampler.ComparisonFunc = D3D12_COMPARISON_FUNC_LESS_EQUAL;
    sampler.BorderColor = D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK;
    sampler.MaxLOD = D3D12_FLOAT32_MAX;
    sampler.ShaderRegister = 1;
    sampler.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    D3D12_VERSIONED_ROOT_SIGNATURE_DESC desc{};
    desc.Version = D3D_ROOT_SIGNATURE_VERSION_1_1;
    // The description only points at the local arrays and the sampler, so they have to stay alive
    // until serialisation is done.
    desc.Desc_1_1 = {5, params, 1, &sampler, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT};

    ComPtr<ID3DBlob> blob, errors;
    ASSERT_EQ(D3D12SerializeVersionedRootSignature(&desc, &blob, &errors), S_OK);
    EXPECT_FALSE(errors);
    ComPtr<ID3D12VersionedRootSignatureDeserializer> deserializer;
    ASSERT_EQ(D3D12CreateVersionedRootSignatureDeserializer(blob->GetBufferPointer(), blob->GetBufferSize(),
                                                            IID_PPV_ARGS(&deserializer)),
              S_OK);
    // The returned description belongs to the deserializer: it must not be freed here, and it is
    // valid only while the deserializer lives.
    const D3D12_VERSIONED_ROOT_SIGNATURE_DESC* back = nullptr;
    ASSERT_EQ(deserializer->GetRootSignatureDescAtVersion(D3D_ROOT_SIGNATURE_VERSION_1_1, &back), S_OK);
    const D3D12_ROOT_SIGNATURE_DESC1& d = back->Desc_1_1;
    // Asserted, not just expected, because the checks below index all five parameters.
    ASSERT_EQ(d.NumParameters, 5u);
    EXPECT_EQ(d.Flags, desc.Desc_1_1.Flags);
    for (UINT i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.pParameters[i].ParameterType, params[i].ParameterType);
        EXPECT_EQ(d.pParameters[i].ShaderVisibility, params[i].ShaderVisibility);
    }
    // Constants, Descriptor and DescriptorTable share a union, so each parameter is read only
    // through the member that matches the type it was given above.
    EXPECT_EQ(d.pParameters[0].Constants.ShaderRegister, 1u);
    EXPECT_EQ(d.pParameters[0].Constants.Num32BitValues, 3u);
    EXPECT_EQ(d.pParameters[1].Descriptor.RegisterSpace, 1u);
    EXPECT_EQ(d.pParameters[2].Descriptor.Flags, D3D12_ROOT_DESCRIPTOR_FLAG_DATA_STATIC);
    EXPECT_EQ(d.pParameters[3].Descriptor.ShaderRegister, 7u);
    ASSERT_EQ(d.pParameters[4].DescriptorTable.NumDescriptorRanges, 2u);
    for (UINT r = 0; r < 2; ++r) {
        const D3D12_DESCRIPTOR_RANGE1& got = d.pParameters[4].DescriptorTable.pDescriptorRanges[r];
        EXPECT_EQ(got.RangeType, ranges[r].RangeType);
        EXPECT_EQ(got.NumDescriptors, ranges[r].NumDescriptors);
        EXPECT_EQ(got.BaseShaderRegister, ranges[r].BaseShaderRegister);
        EXPECT_EQ(got.RegisterSpace, ranges[r].RegisterSpace);
        EXPECT_EQ(got.Flags, ranges[r].Flags);
        // The append marker of the first range has to come back as the marker itself, not as the
        // resolved offset 0.
        EXPECT_EQ(got.OffsetInDescriptorsFromTableStart, ranges[r].OffsetInDescriptorsFromTableStart);
    }
    ASSERT_EQ(d.NumStaticSamplers, 1u);
    EXPECT_EQ(d.pStaticSamplers[0].Filter, sampler.Filter);
    EXPECT_EQ(d.pStaticSamplers[0].AddressV, sampler.AddressV);
    // Exact comparison works because 0.5 has an exact binary form and the value is only stored and
    // read back, never computed with.
    EXPECT_EQ(d.pStaticSamplers[0].MipLODBias, 0.5f);
    EXPECT_EQ(d.pStaticSamplers[0].ComparisonFunc, sampler.ComparisonFunc);
    EXPECT_EQ(d.pStaticSamplers[0].BorderColor, sampler.BorderColor);
    EXPECT_EQ(d.pStaticSamplers[0].MaxLOD, D3D12_FLOAT32_MAX);
    EXPECT_EQ(d.pStaticSamplers[0].ShaderRegister, 1u);

    ComPtr<ID3D12RootSignature> signature;
    EXPECT_EQ(device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), IID_PPV_ARGS(&signature)),
              S_OK);

    // A version 1.0 description is accepted too.
    D3D12_ROOT_PARAMETER legacy{};
    legacy.ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
    legacy.Descriptor = {0, 0};
    D3D12_VERSIONED_ROOT_SIGNATURE_DESC v10{};
    v10.Version = D3D_ROOT_SIGNATURE_VERSION_1_0;
    // The version selects which union member is read, so a 1.0 description has to be filled
    // through Desc_1_0. Its root descriptors hold just a register and a space, with no flags.
    v10.Desc_1_0 = {1, &legacy, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_NONE};
    ComPtr<ID3DBlob> legacyBlob;
    EXPECT_EQ(D3D12SerializeVersionedRootSignature(&v10, &legacyBlob, nullptr), S_OK);
}

TEST_F(RootSignatureTest, InvalidDescriptionsFailWithAnErrorBlob)
{
    // The ranges use different slots and different register types, t0 and s0, so mixing samplers
    // with views is the only rule broken.
    D3D12_DESCRIPTOR_RANGE1 mixed[] = {
        {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, D3D12_DESCRIPTOR_RANGE_FLAG_NONE, 0},
        {D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1, 0, 0, D3D12_DESCRIPTOR_RANGE_FLAG_NONE, 1},
    };
    // Zero initialisation leaves the table with a range count of 0 and a null range pointer, which
    // is the condition under test.
    D3D12_ROOT_PARAMETER1 emptyTable{};
    emptyTable.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    D3D12_ROOT_PARAMETER1 mixedTable = emptyTable;
    mixedTable.DescriptorTable = {2, mixed};
    // Root constants and CBVs share the b registers. The first entry is b0 space 0 through zero
    // initialisation, and the second names the same register. Together they cost 2 + 4 = 6 DWORDs,
    // so the size limit cannot be what rejects them.
    D3D12_ROOT_PARAMETER1 twice[2]{};
    twice[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
    twice[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    twice[1].Constants = {0, 0, 4};
    D3D12_ROOT_PARAMETER1 tooBig{};
    tooBig.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    // Each constant costs one DWORD, so 65 is the smallest count that exceeds the limit.
    tooBig.Constants = {0, 0, 65};

    // One row per broken rule. The expected text is a fragment searched for in the error blob, so
    // the wording around it may change freely.
    struct Case {
        const char* name;
        D3D_ROOT_SIGNATURE_VERSION version;
        UINT count;
        const D3D12_ROOT_PARAMETER1* params;
        const char* expected;
    } cases[] = {
        {"table without ranges", D3D_ROOT_SIGNATURE_VERSION_1_1, 1, &emptyTable, "at least one range"},
        {"samplers mixed with views", D3D_ROOT_SIGNATURE_VERSION_1_1, 1, &mixedTable, "mixes samplers"},
        {"register bound twice", D3D_ROOT_SIGNATURE_VERSION_1_1, 2, twice, "register b0 space 0"},
        {"over 64 DWORDs", D3D_ROOT_SIGNATURE_VERSION_1_1, 1, &tooBig, "limit is 64"},
        {"version 0", static_cast<D3D_ROOT_SIGNATURE_VERSION>(0), 0, nullptr, "unsupported root signature version 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3D12_VERSIONED_ROOT_SIGNATURE_DESC desc{};
        desc.Version = c.version;
        desc.Desc_1_1 = {c.count, c.params, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_NONE};
        // Declared inside the loop so that no case can pass on a blob left by the one before.
        ComPtr<ID3DBlob> blob, errors;
        EXPECT_EQ(D3D12SerializeVersionedRootSignature(&desc, &blob, &errors), E_INVALIDARG);
        EXPECT_FALSE(blob);
        EXPECT_NE(ErrorText(errors.Get()).find(c.expected), std::string::npos) << ErrorText(errors.Get());
    }

    const char garbage[] = "not a root signature";
    ComPtr<ID3D12RootSignature> signature;
    EXPECT_EQ(device->CreateRootSignature(0, garbage, sizeof(garbage), IID_PPV_ARGS(&signature)), E_INVALIDARG);
    EXPECT_EQ(Messages(D3D12_MESSAGE_SEVERITY_ERROR).size(), 1u);
    ClearMessages();
}

TEST_F(RootSignatureTest, PipelineFailsNamingTheRegisterTheRootSignatureLacks)
{
    D3D12_STATIC_SAMPLER_DESC sampler{};
    sampler.Filter = D3D12_FILTER_MIN_MAG_MIP_POINT;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    sampler.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    // Two descriptors from t0 end at t1, so the pixel shader's t5 is uncovered. The table is
    // visible to all stages, which leaves the register range as the reason for the mismatch.
    D3D12_DESCRIPTOR_RANGE1 range{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 2, 0, 0, D3D12_DESCRIPTOR_RANGE_FLAG_NONE, 0};
    D3D12_ROOT_PARAMETER1 table{};
    table.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    table.DescriptorTable = {1, &range}; // t0-t1 only
    // The input assembler flag is needed because the pipeline below has an input layout.
    ComPtr<ID3D12RootSignature> signature =
        CreateRootSignature({1, &table, 1, &sampler, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT});
    // The pipeline description stores pointers into these buffers, so both must outlive the
    // creation calls.
    auto vs = LoadShader("Position_VS.cso");
    auto ps = LoadShader("MissingRegister_PS.cso");
    D3D12_INPUT_ELEMENT_DESC layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0}};
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
    desc.pRootSignature = signature.Get();
    desc.VS = {vs.data(), vs.size()};
    desc.PS = {ps.data(), ps.size()};
    // Zero initialisation would leave the write mask, the sample mask and the sample count at 0,
    // and the fill and cull modes at values outside their enums. They are set here so that the
    // missing register is what fails. Depth and stencil stay disabled at zero.
    desc.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    desc.SampleMask = 0xFFFFFFFF;
    desc.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    desc.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
    desc.InputLayout = {layout, 1};
    desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    desc.NumRenderTargets = 1;
    desc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {1, 0};
    ComPtr<ID3D12PipelineState> pso;
    EXPECT_EQ(device->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(&pso)), E_INVALIDARG);
    EXPECT_FALSE(pso);
    std::vector<std::string> errors = Messages(D3D12_MESSAGE_SEVERITY_ERROR);
    // Stops the test before errors[0] is read from an empty list, and requires the one missing
    // register to be reported once.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("pixel shader uses register t5 space 0"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("root signature does not provide"), std::string::npos) << errors[0];
    ClearMessages();

    // Not a shader object at all.
    const char text[] = "plain text, not SPIR-V";
    desc.PS = {text, sizeof(text)};
    EXPECT_EQ(device->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(&pso)), E_INVALIDARG);
    ClearMessages();
}

// Every runtime object is reported by kind and debug name while alive, and
// nothing is left once all are released.
TEST(LiveObjectReport, ListsLiveObjectsByNameAndNothingAfterRelease)
{
    std::ostringstream before;
    // Objects may already be alive when this test starts, so later counts are compared with this
    // baseline and not with zero.
    const size_t baseline = standin::ReportLiveObjects(before);
    {
        // The inner scope releases the queue and then the device before the final count is taken.
        ComPtr<ID3D12Device> device;
        ASSERT_EQ(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_12_1, IID_PPV_ARGS(&device)), S_OK);
        D3D12_COMMAND_QUEUE_DESC queueDesc{D3D12_COMMAND_LIST_TYPE_COPY, 0, D3D12_COMMAND_QUEUE_FLAG_NONE, 0};
        ComPtr<ID3D12CommandQueue> queue;
        ASSERT_EQ(device->CreateCommandQueue(&queueDesc, IID_PPV_ARGS(&queue)), S_OK);
        queue->SetName(L"Copy Command Queue");
        std::ostringstream report;
        // The two extra objects are the device and its queue: a baseline of 0 would give 2 here.
        EXPECT_EQ(standin::ReportLiveObjects(report), baseline + 2);
        EXPECT_NE(report.str().find("ID3D12CommandQueue \"Copy Command Queue\""), std::string::npos) << report.str();
        // The capability test creates nothing.
        EXPECT_EQ(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_12_1, __uuidof(ID3D12Device), nullptr), S_FALSE);
    }
    std::ostringstream after;
    // A leftover object raises the count above the baseline, and the report text is printed to
    // show which one it is.
    EXPECT_EQ(standin::ReportLiveObjects(after), baseline) << after.str();
}

} // namespace
