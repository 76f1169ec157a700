// Dear ImGui's pixels: the vertex colour times the font texture.
struct PS_INPUT
{
    float4 pos : SV_POSITION;
    float4 col : COLOR;
    float2 uv : TEXCOORD;
};

Texture2D DiffuseTexture : register(t0);
SamplerState sampler0 : register(s0);

float4 main(PS_INPUT input) : SV_Target
{
    return input.col * DiffuseTexture.Sample(sampler0, input.uv);
}
