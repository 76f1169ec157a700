// Per-pass constants of the instanced effects and the instance records they index.
#ifndef PASS_DATA_HLSLI
#define PASS_DATA_HLSLI

#include "Common.hlsli"

// 416 bytes; the lit effects append the transposed shadow transform (480 bytes).
cbuffer gPerPassData : register(b0)
{
    row_major float4x4 View;
    row_major float4x4 InvViewT;
    row_major float4x4 Projection;
    row_major float4x4 InvProjectionT;
    row_major float4x4 ViewProjection;
    row_major float4x4 InvViewProjectionT;
    float2 RenderTargetSize;
    float2 InvRenderTargetSize;
    float NearZ;
    float FarZ;
    float TotalTime;
    float DeltaTime;
#ifdef PASS_WITH_SHADOW_TRANSFORM
    row_major float4x4 ShadowTransformT;
#endif
};

StructuredBuffer<InstanceData> gInstanceData : register(t0, space1);
StructuredBuffer<InstanceIndex> gInstanceIndexData : register(t1, space1);

InstanceData LoadInstance(uint instanceId)
{
    return gInstanceData[gInstanceIndexData[instanceId].Index];
}

#endif
