// Comparison helpers shared by the math tests.
#pragma once

#include <DirectXMath.h>
#include <gtest/gtest.h>

#include <array>

namespace mathtest {

using Vec4 = std::array<float, 4>;
using Mat4 = std::array<Vec4, 4>;

// Compares DirectXMath vectors and matrices with plain float arrays, component by component,
// within an absolute tolerance, and returns a gtest assertion result that carries the mismatch as
// text. The matrix check runs the vector check row by row, stops at the first bad row and puts its
// number before the message. The three-component check is the same loop ended before w, though a
// failure still prints w.
inline ::testing::AssertionResult VectorNear(DirectX::FXMVECTOR actual, const Vec4& expected, float tolerance = 1e-6f,
                                             int components = 4)
{
    for (int i = 0; i < components; ++i) {
        // Negating <= makes a NaN difference fail, because comparisons with NaN are false.
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance)) {
            return ::testing::AssertionFailure()
                   << "component " << i << ": got (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", "
                   << actual[3] << "), expected (" << expected[0] << ", " << expected[1] << ", " << expected[2] << ", "
                   << expected[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Vector3Near(DirectX::FXMVECTOR actual, const Vec4& expected, float tolerance = 1e-6f)
{
    return VectorNear(actual, expected, tolerance, 3);
}

inline ::testing::AssertionResult MatrixNear(DirectX::FXMMATRIX actual, const Mat4& expected, float tolerance = 1e-6f)
{
    for (int row = 0; row < 4; ++row) {
        ::testing::AssertionResult rowResult = VectorNear(actual.r[row], expected[row], tolerance);
        if (!rowResult)
            return ::testing::AssertionFailure() << "row " << row << ": " << rowResult.message();
    }
    return ::testing::AssertionSuccess();
}

inline Mat4 Identity4()
{
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

} // namespace mathtest
