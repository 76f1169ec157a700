#pragma once
// Light records in the exact layout the lit shaders read (16-byte rows, little-endian floats).
// WS fields are in root space; VS fields are the same values times the camera's view matrix.

#include <DirectXMath.h>

#include <cstddef>
#include <cstdint>

struct LightProps {
    int32_t type = 0; // 0 directional, 1 point, 2 spot
    DirectX::XMFLOAT3 strength{1.0f, 1.0f, 1.0f};
    DirectX::XMFLOAT3 attenuation{0.0f, 0.0f, 0.0f}; // constant, linear, quadratic
    float range = 0.0f;
    float spot = 0.0f; // cone angle in radians
    DirectX::XMFLOAT3 ambient{0.01f, 0.01f, 0.01f};
};

enum LightType : int32_t {
    LightType_Directional = 0,
    LightType_Point = 1,
    LightType_Spot = 2,
};

struct DirectionalLightRecord {
    DirectX::XMFLOAT4 DirectionWS;
    DirectX::XMFLOAT4 DirectionVS;
    DirectX::XMFLOAT4 Color;
    DirectX::XMFLOAT3 Ambient;
    float Padding = 0.0f;
};

struct PointLightRecord {
    DirectX::XMFLOAT4 PositionWS;
    DirectX::XMFLOAT4 PositionVS;
    DirectX::XMFLOAT4 Color;
    float ConstantAttenuation;
    float LinearAttenuation;
    float QuadraticAttenuation;
    float Padding0 = 0.0f;
    DirectX::XMFLOAT3 Ambient;
    float Padding1 = 0.0f;
};

// 108 bytes of data; the padding makes the array stride 112.
struct SpotLightRecord {
    DirectX::XMFLOAT4 PositionWS;
    DirectX::XMFLOAT4 PositionVS;
    DirectX::XMFLOAT4 DirectionWS;
    DirectX::XMFLOAT4 DirectionVS;
    DirectX::XMFLOAT4 Color;
    float SpotAngle;
    float ConstantAttenuation;
    float LinearAttenuation;
    float QuadraticAttenuation;
    DirectX::XMFLOAT3 Ambient;
    float Padding = 0.0f;
};

static_assert(sizeof(LightProps) == 48);
static_assert(sizeof(DirectionalLightRecord) == 64);
static_assert(offsetof(DirectionalLightRecord, Ambient) == 48);
static_assert(sizeof(PointLightRecord) == 80);
static_assert(offsetof(PointLightRecord, ConstantAttenuation) == 48);
static_assert(offsetof(PointLightRecord, QuadraticAttenuation) == 56);
static_assert(offsetof(PointLightRecord, Ambient) == 64);
static_assert(sizeof(SpotLightRecord) == 112);
static_assert(offsetof(SpotLightRecord, Color) == 64);
static_assert(offsetof(SpotLightRecord, SpotAngle) == 80);
static_assert(offsetof(SpotLightRecord, QuadraticAttenuation) == 92);
static_assert(offsetof(SpotLightRecord, Ambient) == 96);

// Records of one light for a view matrix (row vectors: v × view). Position is row 3 of
// toRoot with w = 1; direction is row 2 (the local +Z axis) with all four components.
DirectionalLightRecord MakeDirectionalLightRecord(const DirectX::XMFLOAT4X4& toRoot, const LightProps& light,
                                                  DirectX::FXMMATRIX view);
PointLightRecord MakePointLightRecord(const DirectX::XMFLOAT4X4& toRoot, const LightProps& light,
                                      DirectX::FXMMATRIX view);
SpotLightRecord MakeSpotLightRecord(const DirectX::XMFLOAT4X4& toRoot, const LightProps& light,
                                    DirectX::FXMMATRIX view);
