// Figures for the per-tick math paths: transform products and inverses
// (scene node updates), box transforms and the frustum cull test.
#include <DirectXCollision.h>
#include <DirectXMath.h>
#include <benchmark/benchmark.h>

#include <vector>

using namespace DirectX;

namespace {

// Times single DirectXMath operations on matrices built by SomeWorld, then one frustum tested
// against 1024 boxes. The matrix and box loops pass an input matrix through DoNotOptimize before
// the operation, so that it cannot be folded into a constant, and a result afterwards, so that the
// work is not dropped.
XMMATRIX SomeWorld(float t)
{
    // Row-vector order: scale first, then rotate, then translate. The translation therefore ends
    // up in row 3 as (4, -2, 9).
    return XMMatrixScaling(1.5f, 0.5f, 2.0f) * XMMatrixRotationRollPitchYaw(0.3f * t, -1.1f, 0.7f) *
           XMMatrixTranslation(4, -2, 9);
}

void MatrixMultiply(benchmark::State& state)
{
    XMMATRIX a = SomeWorld(1.0f);
    const XMMATRIX b = SomeWorld(2.0f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        XMMATRIX product = XMMatrixMultiply(a, b);
        benchmark::DoNotOptimize(product);
    }
}
BENCHMARK(MatrixMultiply);

void MatrixInverse(benchmark::State& state)
{
    XMMATRIX m = SomeWorld(1.0f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        XMMATRIX inverse = XMMatrixInverse(nullptr, m);
        benchmark::DoNotOptimize(inverse);
    }
}
BENCHMARK(MatrixInverse);

void MatrixDecompose(benchmark::State& state)
{
    XMMATRIX m = SomeWorld(1.0f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        XMVECTOR s, q = XMQuaternionIdentity(), t;
        benchmark::DoNotOptimize(XMMatrixDecompose(&s, &q, &t, m));
        benchmark::DoNotOptimize(q);
    }
}
BENCHMARK(MatrixDecompose);

void BoxTransform(benchmark::State& state)
{
    const BoundingBox box(XMFLOAT3(1, 2, 3), XMFLOAT3(0.5f, 1, 2));
    XMMATRIX m = SomeWorld(1.0f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        BoundingBox out;
        box.Transform(out, m);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BoxTransform);

// One frustum against many boxes scattered in front of and around the camera,
// as the instancing cull does every frame.
void FrustumContainsBox(benchmark::State& state)
{
    BoundingFrustum frustum(XMMatrixPerspectiveFovLH(XM_PIDIV2, 16.0f / 9.0f, 0.1f, 100.0f));
    const XMMATRIX pose = XMMatrixRotationY(0.4f) * XMMatrixTranslation(3, 1, -5);
    // The pose is rotation times translation, so row 3 holds the camera position (3, 1, -5).
    XMStoreFloat3(&frustum.Origin, pose.r[3]);
    // The collision code expects a unit quaternion, hence the normalisation.
    XMStoreFloat4(&frustum.Orientation, XMQuaternionNormalize(XMQuaternionRotationMatrix(pose)));

    std::vector<BoundingBox> boxes;
    for (int i = 0; i < 1024; ++i) {
        // A repeatable scatter over -100..99 on both axes. For i = 3, x = 111 - 100 = 11 and z =
        // 73 - 100 = -27.
        const float x = float((i * 37) % 200) - 100.0f, z = float((i * 91) % 200) - 100.0f;
        boxes.emplace_back(XMFLOAT3(x, float(i % 7), z), XMFLOAT3(1, 1, 1));
    }
    // Runs on across iterations; its value only keeps the tests alive.
    size_t visible = 0;
    for (auto _ : state) {
        for (const BoundingBox& box : boxes)
            visible += frustum.Contains(box) != DISJOINT;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
    // Inverting boxes × iterations / time gives seconds per box, which the console prints with an
    // SI prefix.
    state.counters["ns_per_box"] = benchmark::Counter(
        double(boxes.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(FrustumContainsBox);

} // namespace

BENCHMARK_MAIN();
