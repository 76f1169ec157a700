// The floor of the demo frame: every scene pixel written with one constant colour, so that
// the frame keeps its geometry, shadow map, copies and present but no shading.
float4 main() : SV_Target
{
    return float4(0.5f, 0.5f, 0.5f, 1.0f);
}
