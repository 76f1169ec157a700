// MatricesCB of the non-instanced shadow effects (256 bytes); only the full product is used.
#ifndef SHADOW_VERTEX_HLSLI
#define SHADOW_VERTEX_HLSLI

#include "Common.hlsli"

cbuffer MatricesCB : register(b0)
{
    row_major float4x4 World;
    row_major float4x4 WorldView;
    row_major float4x4 InvWorldViewT;
    row_major float4x4 WorldViewProjection;
};

#endif
