// Reads its storage image, so the format must stay as declared.
RWTexture2D<float4> Image : register(u3, space2);

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    Image[id.xy] = Image[id.xy] * 0.5;
}
