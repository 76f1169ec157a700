// Single-precision vector, matrix and quaternion math for the engine.
//
// Conventions: row vectors (v' = v × M), left-handed coordinates, translation
// in row 3, world = scale · rotation · translation, products written left to
// right in application order. Quaternions are stored (x, y, z, w).
//
// XMVECTOR is a 16-byte SIMD register type (the compiler's vector extension),
// so the usual arithmetic operators (+ - * / and the compound forms, also with
// a scalar on either side) and v[i] indexing work on it directly. XMMATRIX is
// four such rows. The XMFLOAT* types are the unaligned storage forms; move
// between the two with the XMLoad*/XMStore* functions.
//
// Everything is inline so the per-tick paths (transform updates, culling)
// compile into their callers.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <xmmintrin.h>
#endif

#define XM_CALLCONV
// The inline part gives each constant one definition shared by the translation units that include
// this header, and constexpr forces the initialiser to be a compile-time constant.
#define XMGLOBALCONST inline constexpr
// The argument is an alignment in bytes and must be a power of two, as alignas requires; the
// struct name follows the macro at the point of use.
#define XM_ALIGNED_STRUCT(x) struct alignas(x)
#define XM_ALIGNED_DATA(x) alignas(x)

namespace DirectX {

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------
constexpr float XM_PI = 3.141592654f;
constexpr float XM_2PI = 6.283185307f;
constexpr float XM_1DIVPI = 0.318309886f;
// Reciprocal kept as its own constant so that XMScalarModAngle can count whole turns with a
// multiplication instead of a division.
constexpr float XM_1DIV2PI = 0.159154943f;
constexpr float XM_PIDIV2 = 1.570796327f;
constexpr float XM_PIDIV4 = 0.785398163f;

// Whole-lane masks for XMVectorSelect: a lane of zeros keeps the first operand, a lane of ones
// takes the second.
constexpr uint32_t XM_SELECT_0 = 0x00000000;
constexpr uint32_t XM_SELECT_1 = 0xFFFFFFFF;

// Lane numbers for XMVectorPermute. The first operand owns 0 to 3 and the second 4 to 7, so
// XM_PERMUTE_1Z = 6 reads lane 6 - 4 = 2 of the second operand.
constexpr uint32_t XM_PERMUTE_0X = 0;
constexpr uint32_t XM_PERMUTE_0Y = 1;
constexpr uint32_t XM_PERMUTE_0Z = 2;
constexpr uint32_t XM_PERMUTE_0W = 3;
constexpr uint32_t XM_PERMUTE_1X = 4;
constexpr uint32_t XM_PERMUTE_1Y = 5;
constexpr uint32_t XM_PERMUTE_1Z = 6;
constexpr uint32_t XM_PERMUTE_1W = 7;

// Lane numbers within a single register, used as indices by XMVectorSwizzle.
constexpr uint32_t XM_SWIZZLE_X = 0;
constexpr uint32_t XM_SWIZZLE_Y = 1;
constexpr uint32_t XM_SWIZZLE_Z = 2;
constexpr uint32_t XM_SWIZZLE_W = 3;

// ---------------------------------------------------------------------------
// Scalar helpers
// ---------------------------------------------------------------------------
constexpr float XMConvertToRadians(float degrees) noexcept
{
    return degrees * (XM_PI / 180.0f);
}
constexpr float XMConvertToDegrees(float radians) noexcept
{
    return radians * (180.0f / XM_PI);
}

// When the comparison is false the second argument is returned. That covers equal values and NaN,
// so XMMin(NaN, 1) is 1 while XMMin(1, NaN) is NaN.
template <class T>
constexpr T XMMin(T a, T b) noexcept
{
    return (a < b) ? a : b;
}
// Like XMMin, this falls back to the second argument on a tie or a NaN, so the argument order
// matters for NaN input.
template <class T>
constexpr T XMMax(T a, T b) noexcept
{
    return (a > b) ? a : b;
}

inline float XMScalarSin(float value) noexcept
{
    return std::sin(value);
}
inline float XMScalarCos(float value) noexcept
{
    return std::cos(value);
}
// Both pointers are written unconditionally and must be valid. The angle is taken by value, so an
// output may overwrite the variable it came from.
inline void XMScalarSinCos(float* pSin, float* pCos, float value) noexcept
{
    *pSin = std::sin(value);
    *pCos = std::cos(value);
}
// The input must lie in [-1, 1]; std::asin gives NaN outside it. Callers with rounded input should
// clamp first, as the vector angle functions below do.
inline float XMScalarASin(float value) noexcept
{
    return std::asin(value);
}
inline float XMScalarACos(float value) noexcept
{
    return std::acos(value);
}

// Wraps an angle into [-pi, pi].
inline float XMScalarModAngle(float angle) noexcept
{
    // Shifting by pi turns the target range into [0, 2pi], where removing whole turns is a plain
    // floor. For 3pi/2: 4.712 + 3.142 = 7.854, which is 1.25 turns; taking off one turn leaves
    // 1.571, and shifting back gives -1.571.
    angle = angle + XM_PI;
    // The floor, unlike truncation, rounds down for negative angles too. For -3pi/2 the shifted
    // value is -1.571 or -0.25 turns, the floor is -1, and one turn is added to give 4.712, then
    // 1.571 after the shift back.
    float wrapped = angle - XM_2PI * std::floor(angle * XM_1DIV2PI);
    return wrapped - XM_PI;
}

inline bool XMScalarNearEqual(float s1, float s2, float epsilon) noexcept
{
    // The bound is inclusive, so an epsilon of 0 still accepts equal finite values. A NaN fails
    // the test, and so do two equal infinities, because their difference is NaN.
    return std::fabs(s1 - s2) <= epsilon;
}

// ---------------------------------------------------------------------------
// Register types
// ---------------------------------------------------------------------------
#if defined(__x86_64__) || defined(__i386__)
using XMVECTOR = __m128;
#else
// Without the x86 intrinsics header the same four-float register is declared through the vector
// extension, so operators and v[i] indexing behave alike on both branches.
typedef float XMVECTOR __attribute__((vector_size(16)));
#endif
// Integer view of a vector register, for masks and bit operations.
typedef int32_t XMVECTORI_ __attribute__((vector_size(16)));

using FXMVECTOR = const XMVECTOR;
using GXMVECTOR = const XMVECTOR;
using HXMVECTOR = const XMVECTOR;
using CXMVECTOR = const XMVECTOR&;

namespace Internal {
// Reinterprets the bits and converts no numbers: the integer 0x3F800000 becomes 1.0f, not a large
// float. Masks and bit operations depend on this.
inline XMVECTOR AsFloat(XMVECTORI_ bits) noexcept
{
    return std::bit_cast<XMVECTOR>(bits);
}
// The reverse of AsFloat: 1.0f becomes 0x3F800000. Use it before &, |, ^ or ~, which are not
// defined for float vectors.
inline XMVECTORI_ AsInt(XMVECTOR v) noexcept
{
    return std::bit_cast<XMVECTORI_>(v);
}
// Scalar results such as dot products and lengths are returned through this, so that callers can
// read any lane or multiply the result straight into another register.
inline XMVECTOR Splat(float s) noexcept
{
    return XMVECTOR{s, s, s, s};
}
} // namespace Internal

// Vector constants written as four floats, four 32-bit integers or 16 bytes.
struct XMVECTORF32 {
    // The array comes first because brace initialisation fills a union's first member; this is
    // what the g_XM constants use. The register member gives the type its 16-byte alignment and
    // lets the value be read without a copy loop.
    union {
        float f[4];
        XMVECTOR v;
    };
    operator XMVECTOR() const noexcept { return v; }
    // The pointer refers to this object's own storage, so it is valid only while the constant
    // lives. It must not be kept from a temporary.
    operator const float*() const noexcept { return f; }
};

// Integer lanes reach the register as raw bits. Reading the result as float does not give the
// integer's numeric value.
struct XMVECTORI32 {
    union {
        int32_t i[4];
        XMVECTOR v;
    };
    operator XMVECTOR() const noexcept { return v; }
};

// Bytes are laid out in memory order, so u[0] to u[3] form lane 0 and u[12] to u[15] form lane 3.
struct XMVECTORU8 {
    union {
        uint8_t u[16];
        XMVECTOR v;
    };
    operator XMVECTOR() const noexcept { return v; }
};

// Unsigned lanes allow masks such as 0xFFFFFFFF and 0x80000000 to be written directly; in int32_t
// lanes these would be narrowing errors inside braces.
struct XMVECTORU32 {
    union {
        uint32_t u[4];
        XMVECTOR v;
    };
    operator XMVECTOR() const noexcept { return v; }
};

// Arithmetic between registers and constants (the built-in vector operators
// do not look through the conversion operator).
#define XM_CONSTANT_OPERATORS_(op)                                                                                     \
    inline XMVECTOR operator op(FXMVECTOR a, const XMVECTORF32& b) noexcept                                            \
    {                                                                                                                  \
        return a op b.v;                                                                                               \
    }                                                                                                                  \
    inline XMVECTOR operator op(const XMVECTORF32& a, FXMVECTOR b) noexcept                                            \
    {                                                                                                                  \
        return a.v op b;                                                                                               \
    }                                                                                                                  \
    inline XMVECTOR operator op(const XMVECTORF32& a, const XMVECTORF32& b) noexcept                                   \
    {                                                                                                                  \
        return a.v op b.v;                                                                                             \
    }
// Each use produces three overloads: register with constant, constant with register, and constant
// with constant. The bodies work on the .v members, so they resolve to the built-in vector
// operators and do not call themselves.
XM_CONSTANT_OPERATORS_(+)
XM_CONSTANT_OPERATORS_(-)
XM_CONSTANT_OPERATORS_(*)
XM_CONSTANT_OPERATORS_(/)
#undef XM_CONSTANT_OPERATORS_
inline XMVECTOR& operator+=(XMVECTOR& a, const XMVECTORF32& b) noexcept
{
    // With b.v the right operand is a plain register, so the built-in compound operator is chosen
    // and there is no recursion.
    return a += b.v;
}
inline XMVECTOR& operator-=(XMVECTOR& a, const XMVECTORF32& b) noexcept
{
    return a -= b.v;
}
inline XMVECTOR& operator*=(XMVECTOR& a, const XMVECTORF32& b) noexcept
{
    return a *= b.v;
}
inline XMVECTOR& operator/=(XMVECTOR& a, const XMVECTORF32& b) noexcept
{
    return a /= b.v;
}

// Declared early so the two parameter aliases can be named before the struct is defined. FXMMATRIX
// passes a copy and CXMMATRIX a reference, which decides whether an argument can alias the object
// being written.
struct XMMATRIX;
using FXMMATRIX = const XMMATRIX;
using CXMMATRIX = const XMMATRIX&;

// Declared ahead of the struct because the matrix operators defined inside it call this function.
// The definition comes later, among the matrix operations.
XMMATRIX XM_CALLCONV XMMatrixMultiply(FXMMATRIX M1, CXMMATRIX M2) noexcept;

// A 4×4 matrix held as four row registers. The default constructor leaves it
// uninitialised, like XMVECTOR.
struct alignas(16) XMMATRIX {
    // Three views of the same 64 bytes. The named members count from 1 and m counts from 0, so
    // _41, m[3][0] and lane 0 of r[3] are one float: the x translation.
    union {
        XMVECTOR r[4];
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };

    XMMATRIX() = default;
    XMMATRIX(const XMMATRIX&) = default;
    XMMATRIX& operator=(const XMMATRIX&) = default;
    // Takes whole rows, not columns. For a transform, the first three are the images of the x, y
    // and z axes and the fourth is the translation.
    constexpr XMMATRIX(FXMVECTOR R0, FXMVECTOR R1, FXMVECTOR R2, CXMVECTOR R3) noexcept
        : r{R0, R1, R2, R3}
    {}
    // Values are given in reading order, one row after another, so the translation of an affine
    // matrix is m30, m31, m32 and its last column is m03, m13, m23, m33.
    XMMATRIX(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13, float m20,
             float m21, float m22, float m23, float m30, float m31, float m32, float m33)
    noexcept
        : r{XMVECTOR{m00, m01, m02, m03}, XMVECTOR{m10, m11, m12, m13}, XMVECTOR{m20, m21, m22, m23},
            XMVECTOR{m30, m31, m32, m33}}
    {}
    // Reads 16 consecutive floats in row order and does not check for null. The elements are read
    // one by one, so the array needs no 16-byte alignment. In an affine matrix pArray[12] to
    // pArray[14] are the translation.
    explicit XMMATRIX(const float* pArray) noexcept
        : r{XMVECTOR{pArray[0], pArray[1], pArray[2], pArray[3]}, XMVECTOR{pArray[4], pArray[5], pArray[6], pArray[7]},
            XMVECTOR{pArray[8], pArray[9], pArray[10], pArray[11]},
            XMVECTOR{pArray[12], pArray[13], pArray[14], pArray[15]}}
    {}

    // Indices count from 0 and are not checked; both must be below 4.
    float operator()(size_t row, size_t column) const noexcept { return m[row][column]; }
    float& operator()(size_t row, size_t column) noexcept { return m[row][column]; }

    XMMATRIX operator+() const noexcept { return *this; }
    XMMATRIX operator-() const noexcept { return XMMATRIX(-r[0], -r[1], -r[2], -r[3]); }

    XMMATRIX& operator+=(FXMMATRIX M) noexcept
    {
        // The parameter is a copy, so adding a matrix to itself reads unchanged values.
        for (int i = 0; i < 4; ++i)
            r[i] += M.r[i];
        return *this;
    }
    XMMATRIX& operator-=(FXMMATRIX M) noexcept
    {
        for (int i = 0; i < 4; ++i)
            r[i] -= M.r[i];
        return *this;
    }
    // The existing transform stays on the left, so M is applied after it. XMMatrixMultiply builds
    // its product in a local matrix, so overwriting *this afterwards does not disturb the
    // operands.
    XMMATRIX& operator*=(FXMMATRIX M) noexcept
    {
        *this = XMMatrixMultiply(*this, M);
        return *this;
    }
    // Scales all 16 elements, including the last column, so it is not a geometric scale.
    // Transforming a point by 2M gives twice the x, y, z and w, and the divide in
    // XMVector3TransformCoord cancels the factor. Use XMMatrixScaling to resize things.
    XMMATRIX& operator*=(float s) noexcept
    {
        for (int i = 0; i < 4; ++i)
            r[i] *= s;
        return *this;
    }
    // A zero divisor is not caught; the elements become infinities or NaNs.
    XMMATRIX& operator/=(float s) noexcept
    {
        for (int i = 0; i < 4; ++i)
            r[i] /= s;
        return *this;
    }

    // Copies the left matrix and applies the compound operator to the copy, so neither operand
    // changes and the arithmetic exists in one place.
    XMMATRIX operator+(FXMMATRIX M) const noexcept { return XMMATRIX(*this) += M; }
    XMMATRIX operator-(FXMMATRIX M) const noexcept { return XMMATRIX(*this) -= M; }
    XMMATRIX operator*(FXMMATRIX M) const noexcept { return XMMatrixMultiply(*this, M); }
    XMMATRIX operator*(float s) const noexcept { return XMMATRIX(*this) *= s; }
    XMMATRIX operator/(float s) const noexcept { return XMMATRIX(*this) /= s; }

    // Lets the scalar stand on the left. It forwards to the member form, so both orders give the
    // same values.
    friend XMMATRIX operator*(float s, FXMMATRIX M) noexcept { return M * s; }
};

// ---------------------------------------------------------------------------
// Storage types (unaligned unless their name ends in A). Default-constructed
// values are zero.
// ---------------------------------------------------------------------------
struct XMFLOAT2 {
    // These initialisers make a default-constructed value zero, unlike XMVECTOR and XMMATRIX,
    // which start uninitialised.
    float x = 0.0f;
    float y = 0.0f;

    XMFLOAT2() = default;
    constexpr XMFLOAT2(float _x, float _y) noexcept
        : x(_x)
        , y(_y)
    {}
    // Reads two consecutive floats without a null check. It is explicit so that a float pointer
    // cannot turn into a vector unnoticed in a call.
    explicit XMFLOAT2(const float* pArray) noexcept
        : x(pArray[0])
        , y(pArray[1])
    {}
};
// The alignment also rounds the size up to 16 bytes, so an array of these has twice the stride of
// an XMFLOAT2 array. The two array layouts are not interchangeable.
struct alignas(16) XMFLOAT2A : public XMFLOAT2 {
    using XMFLOAT2::XMFLOAT2;
    // Inheriting constructors does not bring in the default one, so it is stated here; the members
    // still start at zero through the base's initialisers.
    XMFLOAT2A() = default;
};

// Signed integer storage. XMLoadSInt2 converts the values to float and XMStoreSInt2 converts back
// by truncation.
struct XMINT2 {
    int32_t x = 0;
    int32_t y = 0;

    XMINT2() = default;
    constexpr XMINT2(int32_t _x, int32_t _y) noexcept
        : x(_x)
        , y(_y)
    {}
    explicit XMINT2(const int32_t* pArray) noexcept
        : x(pArray[0])
        , y(pArray[1])
    {}
};

// Unsigned storage, loaded by value through XMLoadUInt2. It has its own loader because a value
// above 2^31 - 1 would turn negative if read as signed.
struct XMUINT2 {
    uint32_t x = 0;
    uint32_t y = 0;

    XMUINT2() = default;
    constexpr XMUINT2(uint32_t _x, uint32_t _y) noexcept
        : x(_x)
        , y(_y)
    {}
    explicit XMUINT2(const uint32_t* pArray) noexcept
        : x(pArray[0])
        , y(pArray[1])
    {}
};

// Twelve bytes with no padding, as asserted below, so an array is a tightly packed run of floats.
// It maps to the first three lanes of a register.
struct XMFLOAT3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    XMFLOAT3() = default;
    constexpr XMFLOAT3(float _x, float _y, float _z) noexcept
        : x(_x)
        , y(_y)
        , z(_z)
    {}
    explicit XMFLOAT3(const float* pArray) noexcept
        : x(pArray[0])
        , y(pArray[1])
        , z(pArray[2])
    {}
};
// Twelve bytes of data in a 16-byte object. The trailing four bytes are padding and are not
// written by XMStoreFloat3A.
struct alignas(16) XMFLOAT3A : public XMFLOAT3 {
    using XMFLOAT3::XMFLOAT3;
    XMFLOAT3A() = default;
};

// Signed integers for three lanes; XMLoadSInt3 sets the fourth lane to zero.
struct XMINT3 {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    XMINT3() = default;
    constexpr XMINT3(int32_t _x, int32_t _y, int32_t _z) noexcept
        : x(_x)
        , y(_y)
        , z(_z)
    {}
    explicit XMINT3(const int32_t* pArray) noexcept
        : x(pArray[0])
        , y(pArray[1])
        , z(pArray[2])
    {}
};

// Unsigned counterpart of XMINT3, converted by value in XMLoadUInt3.
struct XMUINT3 {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;

    XMUINT3() = default;
    constexpr XMUINT3(uint32_t _x, uint32_t _y, uint32_t _z) noexcept
        : x(_x)
        , y(_y)
        , z(_z)
    {}
    explicit XMUINT3(const uint32_t* pArray) noexcept
        : x(pArray[0])
        , y(pArray[1])
        , z(pArray[2])
    {}
};

// The same 16 bytes as a register but with the alignment of a float, so it can sit at any float
// offset in a struct. Also used for quaternions and planes, where w is the real part or the plane
// distance.
struct XMFLOAT4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    XMFLOAT4() = default;
    constexpr XMFLOAT4(float _x, float _y, float _z, float _w) noexcept
        : x(_x)
        , y(_y)
        , z(_z)
        , w(_w)
    {}
    explicit XMFLOAT4(const float* pArray) noexcept
        : x(pArray[0])
        , y(pArray[1])
        , z(pArray[2])
        , w(pArray[3])
    {}
};
// The size is already 16 bytes, so the alignment changes only where objects may be placed, not the
// array stride.
struct alignas(16) XMFLOAT4A : public XMFLOAT4 {
    using XMFLOAT4::XMFLOAT4;
    XMFLOAT4A() = default;
};

// Signed integers for four lanes, loaded by XMLoadSInt4 and stored with truncation by
// XMStoreSInt4.
struct XMINT4 {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    int32_t w = 0;

    XMINT4() = default;
    constexpr XMINT4(int32_t _x, int32_t _y, int32_t _z, int32_t _w) noexcept
        : x(_x)
        , y(_y)
        , z(_z)
        , w(_w)
    {}
    explicit XMINT4(const int32_t* pArray) noexcept
        : x(pArray[0])
        , y(pArray[1])
        , z(pArray[2])
        , w(pArray[3])
    {}
};

// Unsigned integers for four lanes, converted by value in XMLoadUInt4.
struct XMUINT4 {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
    uint32_t w = 0;

    XMUINT4() = default;
    constexpr XMUINT4(uint32_t _x, uint32_t _y, uint32_t _z, uint32_t _w) noexcept
        : x(_x)
        , y(_y)
        , z(_z)
        , w(_w)
    {}
    explicit XMUINT4(const uint32_t* pArray) noexcept
        : x(pArray[0])
        , y(pArray[1])
        , z(pArray[2])
        , w(pArray[3])
    {}
};

// 3×3 matrix, row-major.
struct XMFLOAT3X3 {
    // The named members count from 1 and m from 0, so _23 and m[1][2] are the same float.
    union {
        struct {
            float _11, _12, _13;
            float _21, _22, _23;
            float _31, _32, _33;
        };
        float m[3][3];
    };

    // Gives a zero matrix, not identity. Transforming by it collapses everything to the origin, so
    // set the diagonal before using it as a transform.
    constexpr XMFLOAT3X3() noexcept
        : m{}
    {}
    constexpr XMFLOAT3X3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                         float m22) noexcept
        : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}}
    {}
    explicit XMFLOAT3X3(const float* pArray) noexcept
        : m{}
    {
        // Splits the flat index into row i / 3 and column i % 3; for example i = 5 lands in
        // m[1][2].
        for (int i = 0; i < 9; ++i)
            m[i / 3][i % 3] = pArray[i];
    }
    float operator()(size_t row, size_t column) const noexcept { return m[row][column]; }
    float& operator()(size_t row, size_t column) noexcept { return m[row][column]; }
};

// 4 rows × 3 columns: an affine matrix without its constant last column.
struct XMFLOAT4X3 {
    // Besides the row and column views there is a flat one: f[0] to f[8] hold the rotation and
    // scale rows, and f[9] to f[11] the translation.
    union {
        struct {
            float _11, _12, _13;
            float _21, _22, _23;
            float _31, _32, _33;
            float _41, _42, _43;
        };
        float m[4][3];
        float f[12];
    };

    // All twelve elements are zero, so the axes are zero as well as the translation; this is not
    // an identity transform.
    constexpr XMFLOAT4X3() noexcept
        : m{}
    {}
    constexpr XMFLOAT4X3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                         float m22, float m30, float m31, float m32) noexcept
        : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}, {m30, m31, m32}}
    {}
    explicit XMFLOAT4X3(const float* pArray) noexcept
        : m{}
    {
        // Three columns per row, so i = 10 lands in m[3][1], the y translation.
        for (int i = 0; i < 12; ++i)
            m[i / 3][i % 3] = pArray[i];
    }
    float operator()(size_t row, size_t column) const noexcept { return m[row][column]; }
    float& operator()(size_t row, size_t column) noexcept { return m[row][column]; }
};
// Twelve floats take 48 bytes, a multiple of 16, so the stricter alignment adds no padding.
struct alignas(16) XMFLOAT4X3A : public XMFLOAT4X3 {
    using XMFLOAT4X3::XMFLOAT4X3;
    XMFLOAT4X3A() = default;
};

// 3 rows × 4 columns: the transpose of a 4×3.
struct XMFLOAT3X4 {
    // Here the translation is the last column: _14, _24 and _34, or f[3], f[7] and f[11] in the
    // flat view. Copying f to or from an XMFLOAT4X3 would scramble the matrix; go through the load
    // and store functions, which transpose.
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
        };
        float m[3][4];
        float f[12];
    };

    constexpr XMFLOAT3X4() noexcept
        : m{}
    {}
    constexpr XMFLOAT3X4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                         float m20, float m21, float m22, float m23) noexcept
        : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}}
    {}
    explicit XMFLOAT3X4(const float* pArray) noexcept
        : m{}
    {
        // Four columns per row, so i = 7 lands in m[1][3], the y translation.
        for (int i = 0; i < 12; ++i)
            m[i / 4][i % 4] = pArray[i];
    }
    float operator()(size_t row, size_t column) const noexcept { return m[row][column]; }
    float& operator()(size_t row, size_t column) noexcept { return m[row][column]; }
};
// As with the 4×3 form, 48 bytes is a multiple of 16 and the alignment adds no padding.
struct alignas(16) XMFLOAT3X4A : public XMFLOAT3X4 {
    using XMFLOAT3X4::XMFLOAT3X4;
    XMFLOAT3X4A() = default;
};

// 4×4 matrix, row-major: m[row][column], 64 bytes, no padding.
struct XMFLOAT4X4 {
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };

    // Gives the zero matrix. For an identity, store XMMatrixIdentity with XMStoreFloat4x4.
    constexpr XMFLOAT4X4() noexcept
        : m{}
    {}
    constexpr XMFLOAT4X4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                         float m20, float m21, float m22, float m23, float m30, float m31, float m32,
                         float m33) noexcept
        : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}}
    {}
    explicit XMFLOAT4X4(const float* pArray) noexcept
        : m{}
    {
        // Row i / 4 and column i % 4, so pArray[12] to pArray[14] become m[3][0] to m[3][2], the
        // translation of an affine matrix.
        for (int i = 0; i < 16; ++i)
            m[i / 4][i % 4] = pArray[i];
    }
    float operator()(size_t row, size_t column) const noexcept { return m[row][column]; }
    float& operator()(size_t row, size_t column) noexcept { return m[row][column]; }
};
// Same 64 bytes as the base, but placed on a 16-byte boundary.
struct alignas(16) XMFLOAT4X4A : public XMFLOAT4X4 {
    using XMFLOAT4X4::XMFLOAT4X4;
    XMFLOAT4X4A() = default;
};

// These checks stop the build if a member or an alignment change alters the size of a storage
// type, since code that copies them as raw floats depends on the layout.
static_assert(sizeof(XMFLOAT4X4) == 64 && sizeof(XMFLOAT4X4A) == 64);
static_assert(sizeof(XMFLOAT3) == 12 && sizeof(XMFLOAT4) == 16 && sizeof(XMFLOAT2) == 8);
// Four registers must pack without gaps, or the _11 and m views of XMMATRIX would no longer line
// up with its rows.
static_assert(sizeof(XMMATRIX) == 64 && alignof(XMMATRIX) == 16);

// ---------------------------------------------------------------------------
// Global vector constants
// ---------------------------------------------------------------------------
XMGLOBALCONST XMVECTORF32 g_XMIdentityR0 = {{{1.0f, 0.0f, 0.0f, 0.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMIdentityR1 = {{{0.0f, 1.0f, 0.0f, 0.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMIdentityR2 = {{{0.0f, 0.0f, 1.0f, 0.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMIdentityR3 = {{{0.0f, 0.0f, 0.0f, 1.0f}}};
// Negated axes. The other lanes are positive zero, which compares equal to negative zero but has
// different bits.
XMGLOBALCONST XMVECTORF32 g_XMNegIdentityR0 = {{{-1.0f, 0.0f, 0.0f, 0.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMNegIdentityR1 = {{{0.0f, -1.0f, 0.0f, 0.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMNegIdentityR2 = {{{0.0f, 0.0f, -1.0f, 0.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMNegIdentityR3 = {{{0.0f, 0.0f, 0.0f, -1.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMZero = {{{0.0f, 0.0f, 0.0f, 0.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMOne = {{{1.0f, 1.0f, 1.0f, 1.0f}}};
// Ones in x, y and z with w zero, for work on three components that must leave or make w zero.
XMGLOBALCONST XMVECTORF32 g_XMOne3 = {{{1.0f, 1.0f, 1.0f, 0.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMNegativeOne = {{{-1.0f, -1.0f, -1.0f, -1.0f}}};
XMGLOBALCONST XMVECTORF32 g_XMOneHalf = {{{0.5f, 0.5f, 0.5f, 0.5f}}};
XMGLOBALCONST XMVECTORF32 g_XMNegativeOneHalf = {{{-0.5f, -0.5f, -0.5f, -0.5f}}};
XMGLOBALCONST XMVECTORF32 g_XMTwo = {{{2.0f, 2.0f, 2.0f, 2.0f}}};
// FLT_EPSILON is the gap between 1.0 and the next float, so it is a relative tolerance for values
// near 1 and far too small for large coordinates.
XMGLOBALCONST XMVECTORF32 g_XMEpsilon = {{{FLT_EPSILON, FLT_EPSILON, FLT_EPSILON, FLT_EPSILON}}};
XMGLOBALCONST XMVECTORF32 g_XMPi = {{{XM_PI, XM_PI, XM_PI, XM_PI}}};
XMGLOBALCONST XMVECTORF32 g_XMTwoPi = {{{XM_2PI, XM_2PI, XM_2PI, XM_2PI}}};
XMGLOBALCONST XMVECTORF32 g_XMHalfPi = {{{XM_PIDIV2, XM_PIDIV2, XM_PIDIV2, XM_PIDIV2}}};
XMGLOBALCONST XMVECTORF32 g_XMFltMax = {{{FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}}};
// The most negative finite float, not the smallest positive one that FLT_MIN names. It suits the
// starting value of a running maximum, as g_XMFltMax suits a running minimum.
XMGLOBALCONST XMVECTORF32 g_XMFltMin = {{{-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX}}};
// Exponent bits all set and mantissa zero, the IEEE pattern for positive infinity.
// XMVectorIsInfinite compares against the same pattern.
XMGLOBALCONST XMVECTORU32 g_XMInfinity = {{{0x7F800000, 0x7F800000, 0x7F800000, 0x7F800000}}};
// Exponent bits all set plus the top mantissa bit, which marks a quiet NaN.
XMGLOBALCONST XMVECTORU32 g_XMQNaN = {{{0x7FC00000, 0x7FC00000, 0x7FC00000, 0x7FC00000}}};
// Every bit but the sign; ANDing it with a register gives absolute values.
XMGLOBALCONST XMVECTORU32 g_XMAbsMask = {{{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}}};
// The sign bit alone. XORing it with a register flips the signs, and ANDing with it isolates them.
XMGLOBALCONST XMVECTORU32 g_XMNegativeZero = {{{0x80000000, 0x80000000, 0x80000000, 0x80000000}}};
// One lane of ones per mask. XMVectorAndInt with such a mask keeps that lane and sets the others
// to zero.
XMGLOBALCONST XMVECTORU32 g_XMMaskX = {{{0xFFFFFFFF, 0x00000000, 0x00000000, 0x00000000}}};
XMGLOBALCONST XMVECTORU32 g_XMMaskY = {{{0x00000000, 0xFFFFFFFF, 0x00000000, 0x00000000}}};
XMGLOBALCONST XMVECTORU32 g_XMMaskZ = {{{0x00000000, 0x00000000, 0xFFFFFFFF, 0x00000000}}};
XMGLOBALCONST XMVECTORU32 g_XMMaskW = {{{0x00000000, 0x00000000, 0x00000000, 0xFFFFFFFF}}};
// Keeps x, y and z and clears w when ANDed.
XMGLOBALCONST XMVECTORU32 g_XMMask3 = {{{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000}}};
// Controls for XMVectorSelect, one digit per lane from x to w: 1 takes the lane from the second
// operand and 0 from the first. Selecting with 1110 takes x, y, z from the second and w from the
// first.
XMGLOBALCONST XMVECTORU32 g_XMSelect1000 = {{{XM_SELECT_1, XM_SELECT_0, XM_SELECT_0, XM_SELECT_0}}};
XMGLOBALCONST XMVECTORU32 g_XMSelect1100 = {{{XM_SELECT_1, XM_SELECT_1, XM_SELECT_0, XM_SELECT_0}}};
XMGLOBALCONST XMVECTORU32 g_XMSelect1110 = {{{XM_SELECT_1, XM_SELECT_1, XM_SELECT_1, XM_SELECT_0}}};
XMGLOBALCONST XMVECTORU32 g_XMSelect1011 = {{{XM_SELECT_1, XM_SELECT_0, XM_SELECT_1, XM_SELECT_1}}};

// ---------------------------------------------------------------------------
// Load and store
// ---------------------------------------------------------------------------
inline XMVECTOR XM_CALLCONV XMLoadFloat(const float* p) noexcept
{
    return XMVECTOR{*p, 0, 0, 0};
}
inline XMVECTOR XM_CALLCONV XMLoadFloat2(const XMFLOAT2* p) noexcept
{
    // The unused lanes are set to zero, so four-lane operations on the result do not pick up stray
    // values.
    return XMVECTOR{p->x, p->y, 0, 0};
}
inline XMVECTOR XM_CALLCONV XMLoadFloat2A(const XMFLOAT2A* p) noexcept
{
    return XMVECTOR{p->x, p->y, 0, 0};
}
inline XMVECTOR XM_CALLCONV XMLoadFloat3(const XMFLOAT3* p) noexcept
{
    // w is 0, not 1. XMVector3Transform supplies its own 1, but XMVector4Transform would use this
    // 0 and drop the translation, so set w first when a point goes through that one.
    return XMVECTOR{p->x, p->y, p->z, 0};
}
inline XMVECTOR XM_CALLCONV XMLoadFloat3A(const XMFLOAT3A* p) noexcept
{
    return XMVECTOR{p->x, p->y, p->z, 0};
}
inline XMVECTOR XM_CALLCONV XMLoadFloat4(const XMFLOAT4* p) noexcept
{
    return XMVECTOR{p->x, p->y, p->z, p->w};
}
inline XMVECTOR XM_CALLCONV XMLoadFloat4A(const XMFLOAT4A* p) noexcept
{
    return XMVECTOR{p->x, p->y, p->z, p->w};
}
inline XMVECTOR XM_CALLCONV XMLoadInt2(const uint32_t* p) noexcept
{
    // Copies the bits unchanged into the lanes. For numeric values use XMLoadSInt2 or XMLoadUInt2
    // instead.
    return Internal::AsFloat(XMVECTORI_{int32_t(p[0]), int32_t(p[1]), 0, 0});
}
inline XMVECTOR XM_CALLCONV XMLoadInt3(const uint32_t* p) noexcept
{
    return Internal::AsFloat(XMVECTORI_{int32_t(p[0]), int32_t(p[1]), int32_t(p[2]), 0});
}
inline XMVECTOR XM_CALLCONV XMLoadInt4(const uint32_t* p) noexcept
{
    return Internal::AsFloat(XMVECTORI_{int32_t(p[0]), int32_t(p[1]), int32_t(p[2]), int32_t(p[3])});
}
// Integer storage converted to float values.
inline XMVECTOR XM_CALLCONV XMLoadSInt2(const XMINT2* p) noexcept
{
    // Converts by value. A float holds integers exactly up to 2^24, so 16777217 becomes 16777216.
    return XMVECTOR{float(p->x), float(p->y), 0, 0};
}
inline XMVECTOR XM_CALLCONV XMLoadSInt3(const XMINT3* p) noexcept
{
    return XMVECTOR{float(p->x), float(p->y), float(p->z), 0};
}
inline XMVECTOR XM_CALLCONV XMLoadSInt4(const XMINT4* p) noexcept
{
    return XMVECTOR{float(p->x), float(p->y), float(p->z), float(p->w)};
}
inline XMVECTOR XM_CALLCONV XMLoadUInt2(const XMUINT2* p) noexcept
{
    // Converts straight from unsigned, so large values stay positive; 4294967295 rounds to
    // 4294967296.
    return XMVECTOR{float(p->x), float(p->y), 0, 0};
}
inline XMVECTOR XM_CALLCONV XMLoadUInt3(const XMUINT3* p) noexcept
{
    return XMVECTOR{float(p->x), float(p->y), float(p->z), 0};
}
inline XMVECTOR XM_CALLCONV XMLoadUInt4(const XMUINT4* p) noexcept
{
    return XMVECTOR{float(p->x), float(p->y), float(p->z), float(p->w)};
}

inline XMMATRIX XM_CALLCONV XMLoadFloat4x4(const XMFLOAT4X4* p) noexcept
{
    // Reads element by element, so p needs only the alignment of a float. Aliasing with an
    // XMMATRIX is avoided because the result is a new object.
    return XMMATRIX(XMVECTOR{p->m[0][0], p->m[0][1], p->m[0][2], p->m[0][3]},
                    XMVECTOR{p->m[1][0], p->m[1][1], p->m[1][2], p->m[1][3]},
                    XMVECTOR{p->m[2][0], p->m[2][1], p->m[2][2], p->m[2][3]},
                    XMVECTOR{p->m[3][0], p->m[3][1], p->m[3][2], p->m[3][3]});
}
inline XMMATRIX XM_CALLCONV XMLoadFloat4x4A(const XMFLOAT4X4A* p) noexcept
{
    return XMLoadFloat4x4(p);
}
inline XMMATRIX XM_CALLCONV XMLoadFloat3x3(const XMFLOAT3X3* p) noexcept
{
    // Fills the missing row and column with those of the identity, so the result is a 4×4
    // transform with no translation.
    return XMMATRIX(XMVECTOR{p->m[0][0], p->m[0][1], p->m[0][2], 0}, XMVECTOR{p->m[1][0], p->m[1][1], p->m[1][2], 0},
                    XMVECTOR{p->m[2][0], p->m[2][1], p->m[2][2], 0}, XMVECTOR{0, 0, 0, 1});
}
inline XMMATRIX XM_CALLCONV XMLoadFloat4x3(const XMFLOAT4X3* p) noexcept
{
    // The dropped last column is put back as 0, 0, 0, 1, which makes the result affine again: w
    // stays 1 for points and translation applies.
    return XMMATRIX(XMVECTOR{p->m[0][0], p->m[0][1], p->m[0][2], 0}, XMVECTOR{p->m[1][0], p->m[1][1], p->m[1][2], 0},
                    XMVECTOR{p->m[2][0], p->m[2][1], p->m[2][2], 0}, XMVECTOR{p->m[3][0], p->m[3][1], p->m[3][2], 1});
}
inline XMMATRIX XM_CALLCONV XMLoadFloat4x3A(const XMFLOAT4X3A* p) noexcept
{
    return XMLoadFloat4x3(p);
}
inline XMMATRIX XM_CALLCONV XMLoadFloat3x4(const XMFLOAT3X4* p) noexcept
{
    // Stored transposed: column j of the 3×4 is row j of the result.
    return XMMATRIX(XMVECTOR{p->m[0][0], p->m[1][0], p->m[2][0], 0}, XMVECTOR{p->m[0][1], p->m[1][1], p->m[2][1], 0},
                    XMVECTOR{p->m[0][2], p->m[1][2], p->m[2][2], 0}, XMVECTOR{p->m[0][3], p->m[1][3], p->m[2][3], 1});
}
inline XMMATRIX XM_CALLCONV XMLoadFloat3x4A(const XMFLOAT3X4A* p) noexcept
{
    return XMLoadFloat3x4(p);
}

inline void XM_CALLCONV XMStoreFloat(float* p, FXMVECTOR V) noexcept
{
    *p = V[0];
}
inline void XM_CALLCONV XMStoreFloat2(XMFLOAT2* p, FXMVECTOR V) noexcept
{
    // Writes two floats and leaves whatever follows them in memory alone.
    p->x = V[0];
    p->y = V[1];
}
inline void XM_CALLCONV XMStoreFloat2A(XMFLOAT2A* p, FXMVECTOR V) noexcept
{
    XMStoreFloat2(p, V);
}
inline void XM_CALLCONV XMStoreFloat3(XMFLOAT3* p, FXMVECTOR V) noexcept
{
    // Writes 12 bytes and discards w, so storing into the middle of a packed array does not touch
    // the next element.
    p->x = V[0];
    p->y = V[1];
    p->z = V[2];
}
inline void XM_CALLCONV XMStoreFloat3A(XMFLOAT3A* p, FXMVECTOR V) noexcept
{
    XMStoreFloat3(p, V);
}
inline void XM_CALLCONV XMStoreFloat4(XMFLOAT4* p, FXMVECTOR V) noexcept
{
    p->x = V[0];
    p->y = V[1];
    p->z = V[2];
    p->w = V[3];
}
inline void XM_CALLCONV XMStoreFloat4A(XMFLOAT4A* p, FXMVECTOR V) noexcept
{
    XMStoreFloat4(p, V);
}
inline void XM_CALLCONV XMStoreInt2(uint32_t* p, FXMVECTOR V) noexcept
{
    // Stores the lanes' bits unchanged, the counterpart of XMLoadInt2. A true lane from a
    // comparison arrives as 0xFFFFFFFF.
    XMVECTORI_ i = Internal::AsInt(V);
    p[0] = uint32_t(i[0]);
    p[1] = uint32_t(i[1]);
}
inline void XM_CALLCONV XMStoreInt3(uint32_t* p, FXMVECTOR V) noexcept
{
    XMVECTORI_ i = Internal::AsInt(V);
    for (int k = 0; k < 3; ++k)
        p[k] = uint32_t(i[k]);
}
inline void XM_CALLCONV XMStoreInt4(uint32_t* p, FXMVECTOR V) noexcept
{
    XMVECTORI_ i = Internal::AsInt(V);
    for (int k = 0; k < 4; ++k)
        p[k] = uint32_t(i[k]);
}
inline void XM_CALLCONV XMStoreSInt2(XMINT2* p, FXMVECTOR V) noexcept
{
    // Truncates toward zero, so 2.9 becomes 2 and -2.9 becomes -2. The value must fit in int32_t;
    // converting NaN or an out-of-range float is undefined in C++.
    p->x = int32_t(V[0]);
    p->y = int32_t(V[1]);
}
inline void XM_CALLCONV XMStoreSInt3(XMINT3* p, FXMVECTOR V) noexcept
{
    p->x = int32_t(V[0]);
    p->y = int32_t(V[1]);
    p->z = int32_t(V[2]);
}
inline void XM_CALLCONV XMStoreSInt4(XMINT4* p, FXMVECTOR V) noexcept
{
    p->x = int32_t(V[0]);
    p->y = int32_t(V[1]);
    p->z = int32_t(V[2]);
    p->w = int32_t(V[3]);
}

inline void XM_CALLCONV XMStoreFloat4x4(XMFLOAT4X4* p, FXMMATRIX M) noexcept
{
    // Copies element by element, so the target needs no more than float alignment.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            p->m[row][col] = M.r[row][col];
}
inline void XM_CALLCONV XMStoreFloat4x4A(XMFLOAT4X4A* p, FXMMATRIX M) noexcept
{
    XMStoreFloat4x4(p, M);
}
inline void XM_CALLCONV XMStoreFloat3x3(XMFLOAT3X3* p, FXMMATRIX M) noexcept
{
    // Keeps the upper 3×3 only; translation and the last column are lost.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            p->m[row][col] = M.r[row][col];
}
inline void XM_CALLCONV XMStoreFloat4x3(XMFLOAT4X3* p, FXMMATRIX M) noexcept
{
    // Drops the last column. Loading the result back assumes it was 0, 0, 0, 1, so an affine
    // matrix survives the round trip and a projection does not.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            p->m[row][col] = M.r[row][col];
}
inline void XM_CALLCONV XMStoreFloat4x3A(XMFLOAT4X3A* p, FXMMATRIX M) noexcept
{
    XMStoreFloat4x3(p, M);
}
inline void XM_CALLCONV XMStoreFloat3x4(XMFLOAT3X4* p, FXMMATRIX M) noexcept
{
    // Row and column are swapped, matching XMLoadFloat3x4: the stored m[0][3] receives M.r[3][0],
    // the x translation. The matrix's last column is dropped.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            p->m[row][col] = M.r[col][row];
}
inline void XM_CALLCONV XMStoreFloat3x4A(XMFLOAT3X4A* p, FXMMATRIX M) noexcept
{
    XMStoreFloat3x4(p, M);
}

// ---------------------------------------------------------------------------
// General vector operations
// ---------------------------------------------------------------------------
inline XMVECTOR XM_CALLCONV XMVectorZero() noexcept
{
    return XMVECTOR{0, 0, 0, 0};
}
inline XMVECTOR XM_CALLCONV XMVectorSet(float x, float y, float z, float w) noexcept
{
    return XMVECTOR{x, y, z, w};
}
inline XMVECTOR XM_CALLCONV XMVectorSetInt(uint32_t x, uint32_t y, uint32_t z, uint32_t w) noexcept
{
    // The arguments are bit patterns, not numbers; this is meant for masks and other integer lane
    // data.
    return Internal::AsFloat(XMVECTORI_{int32_t(x), int32_t(y), int32_t(z), int32_t(w)});
}
inline XMVECTOR XM_CALLCONV XMVectorReplicate(float value) noexcept
{
    return Internal::Splat(value);
}
inline XMVECTOR XM_CALLCONV XMVectorReplicatePtr(const float* p) noexcept
{
    // Reads one float; the pointer needs no special alignment and is not checked for null.
    return Internal::Splat(*p);
}
inline XMVECTOR XM_CALLCONV XMVectorReplicateInt(uint32_t value) noexcept
{
    int32_t i = int32_t(value);
    return Internal::AsFloat(XMVECTORI_{i, i, i, i});
}
// -1 sets all 32 bits of a lane. Read as a float that pattern is a NaN, so test such a mask with
// the integer functions; a float comparison of it with itself is false.
inline XMVECTOR XM_CALLCONV XMVectorTrueInt() noexcept
{
    return Internal::AsFloat(XMVECTORI_{-1, -1, -1, -1});
}
// Positive zero has all bits clear, so the float zero vector doubles as the false mask.
inline XMVECTOR XM_CALLCONV XMVectorFalseInt() noexcept
{
    return XMVECTOR{0, 0, 0, 0};
}
// Reading one lane and spreading it lets a component take part in lane-wise arithmetic, for
// example to weight a matrix row.
inline XMVECTOR XM_CALLCONV XMVectorSplatX(FXMVECTOR V) noexcept
{
    return Internal::Splat(V[0]);
}
inline XMVECTOR XM_CALLCONV XMVectorSplatY(FXMVECTOR V) noexcept
{
    return Internal::Splat(V[1]);
}
inline XMVECTOR XM_CALLCONV XMVectorSplatZ(FXMVECTOR V) noexcept
{
    return Internal::Splat(V[2]);
}
inline XMVECTOR XM_CALLCONV XMVectorSplatW(FXMVECTOR V) noexcept
{
    return Internal::Splat(V[3]);
}
inline XMVECTOR XM_CALLCONV XMVectorSplatOne() noexcept
{
    return Internal::Splat(1.0f);
}
inline XMVECTOR XM_CALLCONV XMVectorSplatInfinity() noexcept
{
    return g_XMInfinity;
}
inline XMVECTOR XM_CALLCONV XMVectorSplatQNaN() noexcept
{
    return g_XMQNaN;
}
inline XMVECTOR XM_CALLCONV XMVectorSplatEpsilon() noexcept
{
    return g_XMEpsilon;
}

inline float XM_CALLCONV XMVectorGetX(FXMVECTOR V) noexcept
{
    return V[0];
}
inline float XM_CALLCONV XMVectorGetY(FXMVECTOR V) noexcept
{
    return V[1];
}
inline float XM_CALLCONV XMVectorGetZ(FXMVECTOR V) noexcept
{
    return V[2];
}
inline float XM_CALLCONV XMVectorGetW(FXMVECTOR V) noexcept
{
    return V[3];
}
// The index is not checked or wrapped and must be 0 to 3.
inline float XM_CALLCONV XMVectorGetByIndex(FXMVECTOR V, size_t i) noexcept
{
    return V[i];
}
inline void XM_CALLCONV XMVectorGetXPtr(float* x, FXMVECTOR V) noexcept
{
    *x = V[0];
}
inline void XM_CALLCONV XMVectorGetYPtr(float* y, FXMVECTOR V) noexcept
{
    *y = V[1];
}
inline void XM_CALLCONV XMVectorGetZPtr(float* z, FXMVECTOR V) noexcept
{
    *z = V[2];
}
inline void XM_CALLCONV XMVectorGetWPtr(float* w, FXMVECTOR V) noexcept
{
    *w = V[3];
}
// Returns the lane's bits, not its value converted: 1.0f gives 0x3F800000 and a true mask lane
// gives 0xFFFFFFFF. Use this to read the result of a comparison.
inline uint32_t XM_CALLCONV XMVectorGetIntX(FXMVECTOR V) noexcept
{
    return uint32_t(Internal::AsInt(V)[0]);
}
inline uint32_t XM_CALLCONV XMVectorGetIntY(FXMVECTOR V) noexcept
{
    return uint32_t(Internal::AsInt(V)[1]);
}
inline uint32_t XM_CALLCONV XMVectorGetIntZ(FXMVECTOR V) noexcept
{
    return uint32_t(Internal::AsInt(V)[2]);
}
inline uint32_t XM_CALLCONV XMVectorGetIntW(FXMVECTOR V) noexcept
{
    return uint32_t(Internal::AsInt(V)[3]);
}

// Works on a copy and returns it, so the caller's register is unchanged. The index must be 0 to 3.
inline XMVECTOR XM_CALLCONV XMVectorSetByIndex(FXMVECTOR V, float f, size_t i) noexcept
{
    XMVECTOR r = V;
    r[i] = f;
    return r;
}
// Returns a new register with one lane replaced; ignoring the return value has no effect on V.
inline XMVECTOR XM_CALLCONV XMVectorSetX(FXMVECTOR V, float x) noexcept
{
    return XMVECTOR{x, V[1], V[2], V[3]};
}
inline XMVECTOR XM_CALLCONV XMVectorSetY(FXMVECTOR V, float y) noexcept
{
    return XMVECTOR{V[0], y, V[2], V[3]};
}
inline XMVECTOR XM_CALLCONV XMVectorSetZ(FXMVECTOR V, float z) noexcept
{
    return XMVECTOR{V[0], V[1], z, V[3]};
}
inline XMVECTOR XM_CALLCONV XMVectorSetW(FXMVECTOR V, float w) noexcept
{
    return XMVECTOR{V[0], V[1], V[2], w};
}

// Runtime form. Each index is masked to its low two bits, so an out-of-range value wraps: 5 reads
// lane 1. With (1, 2, 3, 4) and indices 3, 2, 1, 0 the result is (4, 3, 2, 1).
inline XMVECTOR XM_CALLCONV XMVectorSwizzle(FXMVECTOR V, uint32_t e0, uint32_t e1, uint32_t e2, uint32_t e3) noexcept
{
    return XMVECTOR{V[e0 & 3], V[e1 & 3], V[e2 & 3], V[e3 & 3]};
}
// Compile-time form. Indices are template arguments, so a bad one stops the build instead of
// wrapping.
template <uint32_t E0, uint32_t E1, uint32_t E2, uint32_t E3>
inline XMVECTOR XM_CALLCONV XMVectorSwizzle(FXMVECTOR V) noexcept
{
    static_assert(E0 < 4 && E1 < 4 && E2 < 4 && E3 < 4, "swizzle index out of range");
    return XMVECTOR{V[E0], V[E1], V[E2], V[E3]};
}
// Picks each result lane from the eight lanes of V1 (0-3) and V2 (4-7).
inline XMVECTOR XM_CALLCONV XMVectorPermute(FXMVECTOR V1, FXMVECTOR V2, uint32_t p0, uint32_t p1, uint32_t p2,
                                            uint32_t p3) noexcept
{
    // Keeps three bits per index, so out-of-range values wrap within the eight lanes instead of
    // reading past the registers.
    const uint32_t p[4] = {p0 & 7, p1 & 7, p2 & 7, p3 & 7};
    XMVECTOR r;
    // Indices 4 to 7 are shifted down by 4 to address V2. With p = {0, 1, 4, 5} the result is
    // V1.x, V1.y, V2.x, V2.y.
    for (int i = 0; i < 4; ++i)
        r[i] = p[i] < 4 ? V1[p[i]] : V2[p[i] - 4];
    return r;
}
template <uint32_t P0, uint32_t P1, uint32_t P2, uint32_t P3>
inline XMVECTOR XM_CALLCONV XMVectorPermute(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    // The check makes the masking in the runtime form a no-op for this path.
    static_assert(P0 < 8 && P1 < 8 && P2 < 8 && P3 < 8, "permute index out of range");
    return XMVectorPermute(V1, V2, P0, P1, P2, P3);
}

// Bitwise select: for each bit, Control 0 takes V1 and 1 takes V2.
inline XMVECTOR XM_CALLCONV XMVectorSelect(FXMVECTOR V1, FXMVECTOR V2, FXMVECTOR Control) noexcept
{
    // Selection is per bit, so control lanes should be all zeros or all ones; any other pattern
    // mixes bits of two floats into an unrelated number. The comparison functions below return
    // suitable controls.
    XMVECTORI_ c = Internal::AsInt(Control);
    return Internal::AsFloat((Internal::AsInt(V1) & ~c) | (Internal::AsInt(V2) & c));
}
inline XMVECTOR XM_CALLCONV XMVectorSelectControl(uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3) noexcept
{
    // Any nonzero argument becomes a full mask, so (0, 0, 0, 1) makes XMVectorSelect take w from
    // V2 and the rest from V1.
    return Internal::AsFloat(XMVECTORI_{i0 ? -1 : 0, i1 ? -1 : 0, i2 ? -1 : 0, i3 ? -1 : 0});
}
// Interleaves the low halves: (1, 2, 3, 4) and (5, 6, 7, 8) give (1, 5, 2, 6).
inline XMVECTOR XM_CALLCONV XMVectorMergeXY(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    return XMVECTOR{V1[0], V2[0], V1[1], V2[1]};
}
// Interleaves the high halves: (1, 2, 3, 4) and (5, 6, 7, 8) give (3, 7, 4, 8).
inline XMVECTOR XM_CALLCONV XMVectorMergeZW(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    return XMVECTOR{V1[2], V2[2], V1[3], V2[3]};
}

// Comparisons produce per-lane masks (all bits set where true).
inline XMVECTOR XM_CALLCONV XMVectorEqual(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    // The vector comparison yields integer lanes of 0 or -1, whose bits are then viewed as floats.
    // Positive and negative zero count as equal; a NaN lane is false even against itself.
    return Internal::AsFloat(XMVECTORI_(V1 == V2));
}
inline XMVECTOR XM_CALLCONV XMVectorNotEqual(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    // The exact complement of XMVectorEqual, so a NaN lane is true here.
    return Internal::AsFloat(XMVECTORI_(V1 != V2));
}
inline XMVECTOR XM_CALLCONV XMVectorGreater(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    // A lane with a NaN on either side is false. The same goes for the three orderings that
    // follow, so inverting one mask does not give the opposite ordering when NaNs may occur.
    return Internal::AsFloat(XMVECTORI_(V1 > V2));
}
inline XMVECTOR XM_CALLCONV XMVectorGreaterOrEqual(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    return Internal::AsFloat(XMVECTORI_(V1 >= V2));
}
inline XMVECTOR XM_CALLCONV XMVectorLess(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    return Internal::AsFloat(XMVECTORI_(V1 < V2));
}
inline XMVECTOR XM_CALLCONV XMVectorLessOrEqual(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    return Internal::AsFloat(XMVECTORI_(V1 <= V2));
}
inline XMVECTOR XM_CALLCONV XMVectorEqualInt(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    // Compares bits, not values: 0.0 and -0.0 differ, and two identical NaN patterns are equal.
    // This is the right test for masks, where XMVectorEqual would fail on the all-ones pattern.
    return Internal::AsFloat(XMVECTORI_(Internal::AsInt(V1) == Internal::AsInt(V2)));
}
inline XMVECTOR XM_CALLCONV XMVectorNearEqual(FXMVECTOR V1, FXMVECTOR V2, FXMVECTOR Epsilon) noexcept
{
    // The absolute value comes from clearing the sign bit. Each lane has its own tolerance, and
    // the bound is inclusive. Two equal infinities fail, because their difference is NaN.
    XMVECTOR d = V1 - V2;
    XMVECTOR absD = Internal::AsFloat(Internal::AsInt(d) & 0x7FFFFFFF);
    return Internal::AsFloat(XMVECTORI_(absD <= Epsilon));
}
inline XMVECTOR XM_CALLCONV XMVectorInBounds(FXMVECTOR V, FXMVECTOR Bounds) noexcept
{
    // Tests -Bounds ≤ V ≤ Bounds lane by lane, ends included. Bounds are half-extents and should
    // not be negative, since no value can satisfy a negative one. NaN lanes are false.
    return Internal::AsFloat(XMVECTORI_((V <= Bounds) & (V >= -Bounds)));
}
inline XMVECTOR XM_CALLCONV XMVectorIsNaN(FXMVECTOR V) noexcept
{
    // NaN is the one float value that differs from itself. This depends on strict floating-point
    // comparison; a build option that assumes there are no NaNs would fold it to false.
    return Internal::AsFloat(XMVECTORI_(V != V));
}
inline XMVECTOR XM_CALLCONV XMVectorIsInfinite(FXMVECTOR V) noexcept
{
    // The mask drops the sign so both infinities match. A NaN has the same exponent but a nonzero
    // mantissa, so it does not compare equal.
    return Internal::AsFloat(XMVECTORI_((Internal::AsInt(V) & 0x7FFFFFFF) == 0x7F800000));
}

inline XMVECTOR XM_CALLCONV XMVectorAndInt(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    // With a comparison mask this keeps the true lanes and zeroes the false ones, which avoids a
    // branch.
    return Internal::AsFloat(Internal::AsInt(V1) & Internal::AsInt(V2));
}
// Clears in V1 the bits that are set in V2. With g_XMNegativeZero as V2 it strips the signs. The
// operand order matters.
inline XMVECTOR XM_CALLCONV XMVectorAndCInt(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    return Internal::AsFloat(Internal::AsInt(V1) & ~Internal::AsInt(V2));
}
inline XMVECTOR XM_CALLCONV XMVectorOrInt(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    return Internal::AsFloat(Internal::AsInt(V1) | Internal::AsInt(V2));
}
// Sets a bit where both inputs have it clear; passing the same register twice gives a plain
// bitwise NOT.
inline XMVECTOR XM_CALLCONV XMVectorNorInt(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    return Internal::AsFloat(~(Internal::AsInt(V1) | Internal::AsInt(V2)));
}
inline XMVECTOR XM_CALLCONV XMVectorXorInt(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    // XOR with g_XMNegativeZero negates each lane, including zeros and infinities.
    return Internal::AsFloat(Internal::AsInt(V1) ^ Internal::AsInt(V2));
}

// A false comparison picks the V2 lane, so when either side is NaN the result is V2's value.
// XMVectorClamp relies on this argument order.
inline XMVECTOR XM_CALLCONV XMVectorMin(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    return XMVECTOR{V1[0] < V2[0] ? V1[0] : V2[0], V1[1] < V2[1] ? V1[1] : V2[1], V1[2] < V2[2] ? V1[2] : V2[2],
                    V1[3] < V2[3] ? V1[3] : V2[3]};
}
// As in XMVectorMin, ties and NaNs resolve to the V2 lane.
inline XMVECTOR XM_CALLCONV XMVectorMax(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    return XMVECTOR{V1[0] > V2[0] ? V1[0] : V2[0], V1[1] > V2[1] ? V1[1] : V2[1], V1[2] > V2[2] ? V1[2] : V2[2],
                    V1[3] > V2[3] ? V1[3] : V2[3]};
}
inline XMVECTOR XM_CALLCONV XMVectorRound(FXMVECTOR V) noexcept
{
    // Uses the current rounding mode, which by default sends halves to the even neighbour: 2.5
    // becomes 2 and 3.5 becomes 4.
    return XMVECTOR{std::nearbyint(V[0]), std::nearbyint(V[1]), std::nearbyint(V[2]), std::nearbyint(V[3])};
}
inline XMVECTOR XM_CALLCONV XMVectorTruncate(FXMVECTOR V) noexcept
{
    // Rounds toward zero, so -1.5 becomes -1, where XMVectorFloor gives -2.
    return XMVECTOR{std::trunc(V[0]), std::trunc(V[1]), std::trunc(V[2]), std::trunc(V[3])};
}
inline XMVECTOR XM_CALLCONV XMVectorFloor(FXMVECTOR V) noexcept
{
    return XMVECTOR{std::floor(V[0]), std::floor(V[1]), std::floor(V[2]), std::floor(V[3])};
}
inline XMVECTOR XM_CALLCONV XMVectorCeiling(FXMVECTOR V) noexcept
{
    // Rounds toward positive infinity: 1.2 becomes 2 and -1.5 becomes -1.
    return XMVECTOR{std::ceil(V[0]), std::ceil(V[1]), std::ceil(V[2]), std::ceil(V[3])};
}
inline XMVECTOR XM_CALLCONV XMVectorClamp(FXMVECTOR V, FXMVECTOR Min, FXMVECTOR Max) noexcept
{
    // V is the second argument of the inner call and its result the second of the outer one, so a
    // NaN lane passes through unchanged. Min should not exceed Max; if it does, Max wins: clamping
    // 4 to Min 5 and Max 3 gives 5, then 3.
    return XMVectorMin(Max, XMVectorMax(Min, V));
}
inline XMVECTOR XM_CALLCONV XMVectorSaturate(FXMVECTOR V) noexcept
{
    // Limits each lane to [0, 1]; a NaN lane stays NaN, as in XMVectorClamp.
    return XMVectorClamp(V, XMVectorZero(), XMVectorSplatOne());
}

inline XMVECTOR XM_CALLCONV XMVectorNegate(FXMVECTOR V) noexcept
{
    return -V;
}
inline XMVECTOR XM_CALLCONV XMVectorAdd(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    return V1 + V2;
}
inline XMVECTOR XM_CALLCONV XMVectorSubtract(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    return V1 - V2;
}
inline XMVECTOR XM_CALLCONV XMVectorMultiply(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    return V1 * V2;
}
inline XMVECTOR XM_CALLCONV XMVectorMultiplyAdd(FXMVECTOR V1, FXMVECTOR V2, FXMVECTOR V3) noexcept
{
    // V3 is the addend, and the lanes are independent of each other. Chaining calls builds sums of
    // products such as row combinations.
    return V1 * V2 + V3;
}
inline XMVECTOR XM_CALLCONV XMVectorNegativeMultiplySubtract(FXMVECTOR V1, FXMVECTOR V2, FXMVECTOR V3) noexcept
{
    // The product is subtracted from V3, not the other way round; swapping the roles flips the
    // sign of the result.
    return V3 - V1 * V2;
}
inline XMVECTOR XM_CALLCONV XMVectorDivide(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    // Zero lanes in V2 are not guarded: a nonzero numerator gives an infinity and 0 / 0 gives NaN,
    // without affecting the other lanes.
    return V1 / V2;
}
inline XMVECTOR XM_CALLCONV XMVectorScale(FXMVECTOR V, float s) noexcept
{
    return V * s;
}
inline XMVECTOR XM_CALLCONV XMVectorReciprocal(FXMVECTOR V) noexcept
{
    // A zero lane gives an infinity with the sign of that zero.
    return 1.0f / V;
}
inline XMVECTOR XM_CALLCONV XMVectorReciprocalEst(FXMVECTOR V) noexcept
{
    // Same division as XMVectorReciprocal, so callers of the estimate form get full precision.
    return 1.0f / V;
}
inline XMVECTOR XM_CALLCONV XMVectorSqrt(FXMVECTOR V) noexcept
{
    // Negative lanes give NaN, except -0, which stays -0.
    return XMVECTOR{std::sqrt(V[0]), std::sqrt(V[1]), std::sqrt(V[2]), std::sqrt(V[3])};
}
inline XMVECTOR XM_CALLCONV XMVectorSqrtEst(FXMVECTOR V) noexcept
{
    return XMVectorSqrt(V);
}
inline XMVECTOR XM_CALLCONV XMVectorReciprocalSqrt(FXMVECTOR V) noexcept
{
    // A zero lane gives an infinity and a negative lane NaN, so check the length before using this
    // to normalise.
    return 1.0f / XMVectorSqrt(V);
}
inline XMVECTOR XM_CALLCONV XMVectorReciprocalSqrtEst(FXMVECTOR V) noexcept
{
    return XMVectorReciprocalSqrt(V);
}
inline XMVECTOR XM_CALLCONV XMVectorAbs(FXMVECTOR V) noexcept
{
    // Clears the sign bit, which also turns -0 into 0 and leaves a NaN a NaN.
    return Internal::AsFloat(Internal::AsInt(V) & 0x7FFFFFFF);
}
inline XMVECTOR XM_CALLCONV XMVectorSum(FXMVECTOR V) noexcept
{
    // Adds the lanes from x to w, w included; zero w first if only three components should count.
    return Internal::Splat(V[0] + V[1] + V[2] + V[3]);
}
inline XMVECTOR XM_CALLCONV XMVectorSin(FXMVECTOR V) noexcept
{
    // Angles are in radians. Each lane goes through the standard scalar function.
    return XMVECTOR{std::sin(V[0]), std::sin(V[1]), std::sin(V[2]), std::sin(V[3])};
}
inline XMVECTOR XM_CALLCONV XMVectorCos(FXMVECTOR V) noexcept
{
    return XMVECTOR{std::cos(V[0]), std::cos(V[1]), std::cos(V[2]), std::cos(V[3])};
}
// V is passed by value, so either output may point at the variable the angles came from; writing
// the sines first does not spoil the cosines.
inline void XM_CALLCONV XMVectorSinCos(XMVECTOR* pSin, XMVECTOR* pCos, FXMVECTOR V) noexcept
{
    *pSin = XMVectorSin(V);
    *pCos = XMVectorCos(V);
}
inline XMVECTOR XM_CALLCONV XMVectorATan2(FXMVECTOR Y, FXMVECTOR X) noexcept
{
    // The signs of both inputs choose the quadrant, and the result lies in [-pi, pi]: y = 1, x =
    // -1 gives 3pi/4, where the arctangent of the ratio alone would give -pi/4.
    return XMVECTOR{std::atan2(Y[0], X[0]), std::atan2(Y[1], X[1]), std::atan2(Y[2], X[2]), std::atan2(Y[3], X[3])};
}
// a + (b − a) × t
inline XMVECTOR XM_CALLCONV XMVectorLerp(FXMVECTOR V0, FXMVECTOR V1, float t) noexcept
{
    // t is not clamped, so values outside [0, 1] extrapolate. At t = 0 the result is V0 for finite
    // input; at t = 1 it can differ from V1 by rounding.
    return V0 + (V1 - V0) * t;
}
inline XMVECTOR XM_CALLCONV XMVectorLerpV(FXMVECTOR V0, FXMVECTOR V1, FXMVECTOR T) noexcept
{
    // As XMVectorLerp, but each lane has its own weight, so axes can be blended by different
    // amounts.
    return V0 + (V1 - V0) * T;
}

// ---------------------------------------------------------------------------
// 2-D vector operations (x, y)
// ---------------------------------------------------------------------------
inline bool XM_CALLCONV XMVector2Equal(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    // Exact comparison of two lanes; z and w are ignored, and a NaN makes it false.
    return V1[0] == V2[0] && V1[1] == V2[1];
}
inline bool XM_CALLCONV XMVector2NearEqual(FXMVECTOR V1, FXMVECTOR V2, FXMVECTOR Epsilon) noexcept
{
    // The tolerance is read per axis from Epsilon's first two lanes, bounds included.
    return std::fabs(V1[0] - V2[0]) <= Epsilon[0] && std::fabs(V1[1] - V2[1]) <= Epsilon[1];
}
inline XMVECTOR XM_CALLCONV XMVector2Dot(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    // The scalar result fills all four lanes; read it with [0] or XMVectorGetX.
    return Internal::Splat(V1[0] * V2[0] + V1[1] * V2[1]);
}
inline XMVECTOR XM_CALLCONV XMVector2Cross(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    // The signed area of the parallelogram spanned by the two vectors. (1, 0) and (0, 1) give 1,
    // swapping them gives -1, and parallel vectors give 0.
    return Internal::Splat(V1[0] * V2[1] - V1[1] * V2[0]);
}
inline XMVECTOR XM_CALLCONV XMVector2LengthSq(FXMVECTOR V) noexcept
{
    return XMVector2Dot(V, V);
}
inline XMVECTOR XM_CALLCONV XMVector2Length(FXMVECTOR V) noexcept
{
    return Internal::Splat(std::sqrt(V[0] * V[0] + V[1] * V[1]));
}
inline XMVECTOR XM_CALLCONV XMVector2Normalize(FXMVECTOR V) noexcept
{
    float length = std::sqrt(V[0] * V[0] + V[1] * V[1]);
    // The division covers all four lanes, though only x and y enter the length. A zero or NaN
    // length fails the test and yields the zero vector instead of dividing.
    return length > 0.0f ? V / length : XMVectorZero();
}
inline XMVECTOR XM_CALLCONV XMVector2Transform(FXMVECTOR V, FXMMATRIX M) noexcept
{
    // Computes (x, y, 0, 1) × M: the z row is left out and the translation row is added with
    // weight 1.
    return V[0] * M.r[0] + V[1] * M.r[1] + M.r[3];
}
inline XMVECTOR XM_CALLCONV XMVector2TransformCoord(FXMVECTOR V, FXMMATRIX M) noexcept
{
    // The divide by w makes this usable with projections. With an affine matrix w is 1 and the
    // divide changes nothing; a point whose w comes out as 0 yields infinities or NaNs.
    XMVECTOR r = XMVector2Transform(V, M);
    return r / r[3];
}
inline XMVECTOR XM_CALLCONV XMVector2TransformNormal(FXMVECTOR V, FXMMATRIX M) noexcept
{
    // Leaving out row 3 drops the translation, as a direction requires. The result is not
    // normalised, so a scaling matrix changes its length.
    return V[0] * M.r[0] + V[1] * M.r[1];
}

// ---------------------------------------------------------------------------
// 3-D vector operations (x, y, z; w is carried along where noted)
// ---------------------------------------------------------------------------
inline bool XM_CALLCONV XMVector3Equal(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    // Exact comparison; w is ignored, 0.0 equals -0.0, and a NaN in x, y or z makes it false.
    return V1[0] == V2[0] && V1[1] == V2[1] && V1[2] == V2[2];
}
inline bool XM_CALLCONV XMVector3NotEqual(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    // Because this negates XMVector3Equal, it is true when x, y or z is NaN, even for a vector
    // compared with itself.
    return !XMVector3Equal(V1, V2);
}
inline bool XM_CALLCONV XMVector3NearEqual(FXMVECTOR V1, FXMVECTOR V2, FXMVECTOR Epsilon) noexcept
{
    return std::fabs(V1[0] - V2[0]) <= Epsilon[0] && std::fabs(V1[1] - V2[1]) <= Epsilon[1] &&
           std::fabs(V1[2] - V2[2]) <= Epsilon[2];
}
inline bool XM_CALLCONV XMVector3Greater(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    // All three axes must satisfy the test, so this is not a total order. (2, 0, 0) is neither
    // greater than (1, 1, 1) nor less than or equal to it, and negating one test does not give the
    // other.
    return V1[0] > V2[0] && V1[1] > V2[1] && V1[2] > V2[2];
}
inline bool XM_CALLCONV XMVector3GreaterOrEqual(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    return V1[0] >= V2[0] && V1[1] >= V2[1] && V1[2] >= V2[2];
}
inline bool XM_CALLCONV XMVector3Less(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    return V1[0] < V2[0] && V1[1] < V2[1] && V1[2] < V2[2];
}
inline bool XM_CALLCONV XMVector3LessOrEqual(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    return V1[0] <= V2[0] && V1[1] <= V2[1] && V1[2] <= V2[2];
}
inline bool XM_CALLCONV XMVector3InBounds(FXMVECTOR V, FXMVECTOR Bounds) noexcept
{
    // A box test around the origin with Bounds as half-extents, faces included. The condition is
    // written as a negated acceptance so that a NaN component counts as outside.
    for (int i = 0; i < 3; ++i)
        if (!(V[i] <= Bounds[i] && V[i] >= -Bounds[i]))
            return false;
    return true;
}
inline bool XM_CALLCONV XMVector3IsNaN(FXMVECTOR V) noexcept
{
    // Checks x, y and z only; a NaN in w goes unreported.
    return V[0] != V[0] || V[1] != V[1] || V[2] != V[2];
}
inline bool XM_CALLCONV XMVector3IsInfinite(FXMVECTOR V) noexcept
{
    return std::isinf(V[0]) || std::isinf(V[1]) || std::isinf(V[2]);
}

inline XMVECTOR XM_CALLCONV XMVector3Dot(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    // w takes no part, so leftover data in that lane does no harm. The result is spread over all
    // lanes for use in vector expressions.
    return Internal::Splat(V1[0] * V2[0] + V1[1] * V2[1] + V1[2] * V2[2]);
}
// (a.y b.z − a.z b.y, a.z b.x − a.x b.z, a.x b.y − a.y b.x), w = 0.
inline XMVECTOR XM_CALLCONV XMVector3Cross(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    // X × Y gives +Z here, and swapping the arguments negates the result. Parallel inputs give the
    // zero vector, which XMVector3Normalize then keeps at zero.
    return XMVECTOR{V1[1] * V2[2] - V1[2] * V2[1], V1[2] * V2[0] - V1[0] * V2[2], V1[0] * V2[1] - V1[1] * V2[0], 0.0f};
}
inline XMVECTOR XM_CALLCONV XMVector3LengthSq(FXMVECTOR V) noexcept
{
    // Leaves out the square root, so it is the cheaper choice for comparing distances; compare it
    // with a squared limit.
    return XMVector3Dot(V, V);
}
inline XMVECTOR XM_CALLCONV XMVector3Length(FXMVECTOR V) noexcept
{
    return Internal::Splat(std::sqrt(V[0] * V[0] + V[1] * V[1] + V[2] * V[2]));
}
inline XMVECTOR XM_CALLCONV XMVector3LengthEst(FXMVECTOR V) noexcept
{
    return XMVector3Length(V);
}
inline XMVECTOR XM_CALLCONV XMVector3ReciprocalLength(FXMVECTOR V) noexcept
{
    // A zero vector gives infinity, with no guard as in XMVector3Normalize.
    return 1.0f / XMVector3Length(V);
}
// Divides the whole vector by its 3-D length; the zero vector stays zero.
inline XMVECTOR XM_CALLCONV XMVector3Normalize(FXMVECTOR V) noexcept
{
    // The test is written as length > 0, so a NaN length also takes the zero branch. w is divided
    // along with the rest, so clear it first if it must stay a particular value.
    float length = std::sqrt(V[0] * V[0] + V[1] * V[1] + V[2] * V[2]);
    return length > 0.0f ? V / length : XMVectorZero();
}
inline XMVECTOR XM_CALLCONV XMVector3NormalizeEst(FXMVECTOR V) noexcept
{
    return XMVector3Normalize(V);
}
// Rescales V so that its length lies in [lengthMin, lengthMax]. (3, 4, 0) has length 5; with a
// maximum of 2 the factor is 0.4 and the result (1.2, 1.6, 0). w is scaled by the same factor.
inline XMVECTOR XM_CALLCONV XMVector3ClampLength(FXMVECTOR V, float lengthMin, float lengthMax) noexcept
{
    float length = XMVector3Length(V)[0];
    // A zero vector has no direction to stretch along, so it is returned as it is, even when
    // lengthMin is above zero. The test also protects the division below.
    if (length <= 0.0f)
        return V;
    float clamped = length < lengthMin ? lengthMin : (length > lengthMax ? lengthMax : length);
    return V * (clamped / length);
}
// Reflects an incident vector about a surface normal: I − 2 (I·N) N.
inline XMVECTOR XM_CALLCONV XMVector3Reflect(FXMVECTOR Incident, FXMVECTOR Normal) noexcept
{
    // Normal must have unit length, or the reflected part is scaled wrongly. (1, -1, 0) about (0,
    // 1, 0): the dot product is -1, so 2N is added and the result is (1, 1, 0).
    return Incident - 2.0f * XMVector3Dot(Incident, Normal) * Normal;
}
inline XMVECTOR XM_CALLCONV XMVector3AngleBetweenNormals(FXMVECTOR N1, FXMVECTOR N2) noexcept
{
    float c = XMVector3Dot(N1, N2)[0];
    // Rounding can push the dot product of two unit vectors slightly past ±1, where std::acos
    // returns NaN; the clamp prevents that.
    c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
    return Internal::Splat(std::acos(c));
}
inline XMVECTOR XM_CALLCONV XMVector3AngleBetweenVectors(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    // Dividing by both lengths lets the inputs have any nonzero length. If either is the zero
    // vector, 0 / 0 gives NaN, which passes both clamp tests and comes back as the angle.
    float lengths = XMVector3Length(V1)[0] * XMVector3Length(V2)[0];
    float c = XMVector3Dot(V1, V2)[0] / lengths;
    c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
    return Internal::Splat(std::acos(c));
}
// (x, y, z, 1) × M, without the divide by w.
inline XMVECTOR XM_CALLCONV XMVector3Transform(FXMVECTOR V, FXMMATRIX M) noexcept
{
    // Each component weights a matrix row and row 3 is added once, so V's own w is ignored. The
    // result's w is meaningful with a projection and is left for the caller.
    return V[0] * M.r[0] + V[1] * M.r[1] + V[2] * M.r[2] + M.r[3];
}
// (x, y, z, 1) × M, divided by the resulting w.
inline XMVECTOR XM_CALLCONV XMVector3TransformCoord(FXMVECTOR V, FXMMATRIX M) noexcept
{
    // Suited to points that go through a projection. A point with w = 0 after the transform has no
    // finite image and yields infinities or NaNs.
    XMVECTOR r = XMVector3Transform(V, M);
    return r / r[3];
}
// (x, y, z, 0) × M: directions ignore the translation.
inline XMVECTOR XM_CALLCONV XMVector3TransformNormal(FXMVECTOR V, FXMMATRIX M) noexcept
{
    // For surface normals under non-uniform scale, pass the inverse transpose of the point matrix,
    // since the plain matrix does not keep them perpendicular. The result is not re-normalised.
    return V[0] * M.r[0] + V[1] * M.r[1] + V[2] * M.r[2];
}

// ---------------------------------------------------------------------------
// 4-D vector operations
// ---------------------------------------------------------------------------
inline bool XM_CALLCONV XMVector4Equal(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    return V1[0] == V2[0] && V1[1] == V2[1] && V1[2] == V2[2] && V1[3] == V2[3];
}
inline bool XM_CALLCONV XMVector4NotEqual(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    return !XMVector4Equal(V1, V2);
}
inline bool XM_CALLCONV XMVector4NearEqual(FXMVECTOR V1, FXMVECTOR V2, FXMVECTOR Epsilon) noexcept
{
    // Each lane is checked against its own tolerance. The negated form makes a NaN count as not
    // near.
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(V1[i] - V2[i]) <= Epsilon[i]))
            return false;
    return true;
}
inline XMVECTOR XM_CALLCONV XMVector4Dot(FXMVECTOR V1, FXMVECTOR V2) noexcept
{
    return Internal::Splat(V1[0] * V2[0] + V1[1] * V2[1] + V1[2] * V2[2] + V1[3] * V2[3]);
}
inline XMVECTOR XM_CALLCONV XMVector4LengthSq(FXMVECTOR V) noexcept
{
    return XMVector4Dot(V, V);
}
inline XMVECTOR XM_CALLCONV XMVector4Length(FXMVECTOR V) noexcept
{
    // The dot product already fills all lanes, so the lane-wise square root returns a replicated
    // length.
    return XMVectorSqrt(XMVector4Dot(V, V));
}
inline XMVECTOR XM_CALLCONV XMVector4Normalize(FXMVECTOR V) noexcept
{
    float length = XMVector4Length(V)[0];
    // Also serves quaternions through XMQuaternionNormalize. A zero or NaN length gives the zero
    // vector, which is not a valid rotation.
    return length > 0.0f ? V / length : XMVectorZero();
}
// (x, y, z, w) × M
inline XMVECTOR XM_CALLCONV XMVector4Transform(FXMVECTOR V, FXMMATRIX M) noexcept
{
    // Uses V's own w, so w = 1 applies the translation and w = 0 skips it. There is no divide
    // afterwards.
    return V[0] * M.r[0] + V[1] * M.r[1] + V[2] * M.r[2] + V[3] * M.r[3];
}

// ---------------------------------------------------------------------------
// Matrix operations
// ---------------------------------------------------------------------------
inline XMMATRIX XM_CALLCONV XMMatrixIdentity() noexcept
{
    return XMMATRIX(g_XMIdentityR0.v, g_XMIdentityR1.v, g_XMIdentityR2.v, g_XMIdentityR3.v);
}
inline XMMATRIX XM_CALLCONV XMMatrixSet(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                                        float m13, float m20, float m21, float m22, float m23, float m30, float m31,
                                        float m32, float m33) noexcept
{
    return XMMATRIX(m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33);
}
inline bool XM_CALLCONV XMMatrixIsIdentity(FXMMATRIX M) noexcept
{
    // The comparison is exact, so a matrix that is an identity up to rounding, such as a rotation
    // times its inverse, usually fails the test.
    XMMATRIX I = XMMatrixIdentity();
    for (int i = 0; i < 4; ++i)
        if (!XMVector4Equal(M.r[i], I.r[i]))
            return false;
    return true;
}
inline bool XM_CALLCONV XMMatrixIsNaN(FXMMATRIX M) noexcept
{
    // Walks the flat index over rows and columns and stops at the first element that differs from
    // itself, which is the NaN test.
    for (int i = 0; i < 16; ++i)
        if (M.m[i / 4][i % 4] != M.m[i / 4][i % 4])
            return true;
    return false;
}
inline bool XM_CALLCONV XMMatrixIsInfinite(FXMMATRIX M) noexcept
{
    for (int i = 0; i < 16; ++i)
        if (std::isinf(M.m[i / 4][i % 4]))
            return true;
    return false;
}

// M1 × M2: apply M1 first, then M2.
inline XMMATRIX XM_CALLCONV XMMatrixMultiply(FXMMATRIX M1, CXMMATRIX M2) noexcept
{
    // The product is collected in a local, so the caller may assign it back to either operand even
    // though M2 is a reference.
    XMMATRIX result;
    for (int i = 0; i < 4; ++i) {
        const XMVECTOR row = M1.r[i];
        // Row i of the product is a blend of M2's rows weighted by row i of M1. This is the same
        // step as transforming that row by M2, which is why M1 acts first for row vectors.
        result.r[i] = row[0] * M2.r[0] + row[1] * M2.r[1] + row[2] * M2.r[2] + row[3] * M2.r[3];
    }
    return result;
}

// For a pure rotation the transpose is also the inverse and is much cheaper than XMMatrixInverse.
// With scale or translation this no longer holds.
inline XMMATRIX XM_CALLCONV XMMatrixTranspose(FXMMATRIX M) noexcept
{
    return XMMATRIX(
        XMVECTOR{M.r[0][0], M.r[1][0], M.r[2][0], M.r[3][0]}, XMVECTOR{M.r[0][1], M.r[1][1], M.r[2][1], M.r[3][1]},
        XMVECTOR{M.r[0][2], M.r[1][2], M.r[2][2], M.r[3][2]}, XMVECTOR{M.r[0][3], M.r[1][3], M.r[2][3], M.r[3][3]});
}

inline XMMATRIX XM_CALLCONV XMMatrixMultiplyTranspose(FXMMATRIX M1, CXMMATRIX M2) noexcept
{
    // Transposes the finished product, which suits consumers that expect columns in memory order.
    // It is not M1 times the transpose of M2.
    return XMMatrixTranspose(XMMatrixMultiply(M1, M2));
}

namespace Internal {
// The six 2×2 minors of rows a and b, indexed by column pairs
// (01, 02, 03, 12, 13, 23).
struct Minors2 {
    // The digits name the two columns used, so m13 is a[1] * b[3] - a[3] * b[1].
    float m01, m02, m03, m12, m13, m23;
};
// Swapping a and b negates all six minors, and parallel rows give zeros, so the row order in the
// callers is part of their sign convention.
inline Minors2 PairMinors(const XMVECTOR& a, const XMVECTOR& b) noexcept
{
    return {a[0] * b[1] - a[1] * b[0], a[0] * b[2] - a[2] * b[0], a[0] * b[3] - a[3] * b[0],
            a[1] * b[2] - a[2] * b[1], a[1] * b[3] - a[3] * b[1], a[2] * b[3] - a[3] * b[2]};
}
} // namespace Internal

inline XMVECTOR XM_CALLCONV XMMatrixDeterminant(FXMMATRIX M) noexcept
{
    // Six minors from rows 2 and 3 and six from rows 0 and 1 are enough, so no 3×3 determinant has
    // to be formed.
    const Internal::Minors2 lo = Internal::PairMinors(M.r[2], M.r[3]);
    const XMVECTOR a = M.r[0], b = M.r[1];
    // Laplace expansion along rows 0 and 1 with the complementary minors of rows 2 and 3.
    const Internal::Minors2 hi = Internal::PairMinors(a, b);
    // Each minor of the upper rows is paired with the minor of the two remaining columns, with
    // signs + - + + - + for 01, 02, 03, 12, 13, 23. For a scaling by 2, 3, 4 only hi.m01 = 6 and
    // lo.m23 = 4 are nonzero, giving 24.
    float det =
        hi.m01 * lo.m23 - hi.m02 * lo.m13 + hi.m03 * lo.m12 + hi.m12 * lo.m03 - hi.m13 * lo.m02 + hi.m23 * lo.m01;
    return Internal::Splat(det);
}

// General 4×4 inverse by cofactors. No validation: a singular matrix yields
// whatever the division by its zero determinant gives (infinities or NaNs).
// The determinant, replicated, goes to *pDeterminant when it is not null.
inline XMMATRIX XM_CALLCONV XMMatrixInverse(XMVECTOR* pDeterminant, FXMMATRIX M) noexcept
{
    const XMVECTOR r0 = M.r[0], r1 = M.r[1], r2 = M.r[2], r3 = M.r[3];
    // The upper pair of rows supplies s and the lower pair c. Both the determinant and all 16
    // cofactors are built from these twelve numbers.
    const Internal::Minors2 s = Internal::PairMinors(r0, r1);
    const Internal::Minors2 c = Internal::PairMinors(r2, r3);

    // The same expansion as in XMMatrixDeterminant; reusing the minors avoids computing them
    // twice. Changes to one formula must be mirrored in the other.
    const float det = s.m01 * c.m23 - s.m02 * c.m13 + s.m03 * c.m12 + s.m12 * c.m03 - s.m13 * c.m02 + s.m23 * c.m01;
    if (pDeterminant)
        *pDeterminant = Internal::Splat(det);
    // One division here, then multiplications. Callers that must detect a singular matrix can ask
    // for the determinant and test it.
    const float inv = 1.0f / det;

    XMMATRIX result;
    // Element (i, j) of the inverse is the cofactor of element (j, i) over the determinant.
    // Columns 0 and 1 therefore use c with r1 and r0, and columns 2 and 3 use s with r3 and r2.
    // Scaling by 2, 4, 5: det = 40, and the first element is 4 * 5 / 40 = 0.5.
    result.r[0] =
        XMVECTOR{(r1[1] * c.m23 - r1[2] * c.m13 + r1[3] * c.m12), (-r0[1] * c.m23 + r0[2] * c.m13 - r0[3] * c.m12),
                 (r3[1] * s.m23 - r3[2] * s.m13 + r3[3] * s.m12), (-r2[1] * s.m23 + r2[2] * s.m13 - r2[3] * s.m12)} *
        inv;
    // Inverse row i leaves out source column i: this one reads lanes 0, 2 and 3 with minors 23, 03
    // and 02. The signs are the opposite of the row above, following the cofactor checkerboard.
    result.r[1] =
        XMVECTOR{(-r1[0] * c.m23 + r1[2] * c.m03 - r1[3] * c.m02), (r0[0] * c.m23 - r0[2] * c.m03 + r0[3] * c.m02),
                 (-r3[0] * s.m23 + r3[2] * s.m03 - r3[3] * s.m02), (r2[0] * s.m23 - r2[2] * s.m03 + r2[3] * s.m02)} *
        inv;
    result.r[2] =
        XMVECTOR{(r1[0] * c.m13 - r1[1] * c.m03 + r1[3] * c.m01), (-r0[0] * c.m13 + r0[1] * c.m03 - r0[3] * c.m01),
                 (r3[0] * s.m13 - r3[1] * s.m03 + r3[3] * s.m01), (-r2[0] * s.m13 + r2[1] * s.m03 - r2[3] * s.m01)} *
        inv;
    // The last row omits column 3. For an affine input it comes out as the translation that undoes
    // the original one.
    result.r[3] =
        XMVECTOR{(-r1[0] * c.m12 + r1[1] * c.m02 - r1[2] * c.m01), (r0[0] * c.m12 - r0[1] * c.m02 + r0[2] * c.m01),
                 (-r3[0] * s.m12 + r3[1] * s.m02 - r3[2] * s.m01), (r2[0] * s.m12 - r2[1] * s.m02 + r2[2] * s.m01)} *
        inv;
    return result;
}

inline XMMATRIX XM_CALLCONV XMMatrixTranslation(float x, float y, float z) noexcept
{
    // The offset sits in row 3, so XMVector3Transform adds it to points, while
    // XMVector3TransformNormal, which skips that row, leaves directions alone.
    return XMMATRIX(g_XMIdentityR0.v, g_XMIdentityR1.v, g_XMIdentityR2.v, XMVECTOR{x, y, z, 1.0f});
}
inline XMMATRIX XM_CALLCONV XMMatrixTranslationFromVector(FXMVECTOR Offset) noexcept
{
    return XMMatrixTranslation(Offset[0], Offset[1], Offset[2]);
}
inline XMMATRIX XM_CALLCONV XMMatrixScaling(float x, float y, float z) noexcept
{
    // Scales about the origin along the axes. A zero factor makes the matrix singular, and a
    // negative one mirrors and reverses handedness.
    return XMMATRIX(XMVECTOR{x, 0, 0, 0}, XMVECTOR{0, y, 0, 0}, XMVECTOR{0, 0, z, 0}, g_XMIdentityR3.v);
}
inline XMMATRIX XM_CALLCONV XMMatrixScalingFromVector(FXMVECTOR Scale) noexcept
{
    return XMMatrixScaling(Scale[0], Scale[1], Scale[2]);
}

// Rotations: a positive angle turns +Y toward +Z (X), +Z toward +X (Y) and
// +X toward +Y (Z), as seen in a left-handed system looking down the axis.
inline XMMATRIX XM_CALLCONV XMMatrixRotationX(float angle) noexcept
{
    // Row 1 is the image of +Y. At a quarter turn s = 1 and c = 0, so +Y maps to (0, 0, 1) and +Z
    // to (0, -1, 0). The angle is in radians.
    const float s = std::sin(angle), c = std::cos(angle);
    return XMMATRIX(g_XMIdentityR0.v, XMVECTOR{0, c, s, 0}, XMVECTOR{0, -s, c, 0}, g_XMIdentityR3.v);
}
inline XMMATRIX XM_CALLCONV XMMatrixRotationY(float angle) noexcept
{
    // The minus sign sits in row 0 here, unlike in the X and Z rotations: at a quarter turn +X
    // maps to (0, 0, -1) and +Z to (1, 0, 0).
    const float s = std::sin(angle), c = std::cos(angle);
    return XMMATRIX(XMVECTOR{c, 0, -s, 0}, g_XMIdentityR1.v, XMVECTOR{s, 0, c, 0}, g_XMIdentityR3.v);
}
inline XMMATRIX XM_CALLCONV XMMatrixRotationZ(float angle) noexcept
{
    // At a quarter turn row 0 becomes (0, 1, 0), so +X maps to +Y, and row 1 becomes (-1, 0, 0).
    const float s = std::sin(angle), c = std::cos(angle);
    return XMMATRIX(XMVECTOR{c, s, 0, 0}, XMVECTOR{-s, c, 0, 0}, g_XMIdentityR2.v, g_XMIdentityR3.v);
}

// Rotation by an angle about a unit axis; same sense as XMMatrixRotationY for +Y.
inline XMMATRIX XM_CALLCONV XMMatrixRotationNormal(FXMVECTOR NormalAxis, float angle) noexcept
{
    // The axis-angle formula: the t terms keep the part along the axis, c keeps the part across
    // it, and s turns it. With axis (0, 1, 0) the rows reduce to (c, 0, -s), (0, 1, 0) and (s, 0,
    // c), as in XMMatrixRotationY. An axis of another length would add scale and shear.
    const float s = std::sin(angle), c = std::cos(angle), t = 1.0f - c;
    const float x = NormalAxis[0], y = NormalAxis[1], z = NormalAxis[2];
    return XMMATRIX(XMVECTOR{t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0},
                    XMVECTOR{t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0},
                    XMVECTOR{t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0}, g_XMIdentityR3.v);
}
inline XMMATRIX XM_CALLCONV XMMatrixRotationAxis(FXMVECTOR Axis, float angle) noexcept
{
    // Normalising first accepts an axis of any nonzero length. A zero axis stays zero, and the
    // upper 3×3 then becomes cos(angle) times the identity, so callers need to supply a real
    // direction.
    return XMMatrixRotationNormal(XMVector3Normalize(Axis), angle);
}

// Rotation matrix of a unit quaternion (x, y, z, w), row-vector form.
inline XMMATRIX XM_CALLCONV XMMatrixRotationQuaternion(FXMVECTOR Q) noexcept
{
    // Each entry is built from products of two components, so Q and -Q give the same matrix. Q
    // must have unit length. For a quarter turn about Y, y = w = 0.7071, so yy = yw = 0.5 and row
    // 0 is (0, 0, -1), as in XMMatrixRotationY.
    const float x = Q[0], y = Q[1], z = Q[2], w = Q[3];
    const float xx = x * x, yy = y * y, zz = z * z;
    const float xy = x * y, xz = x * z, yz = y * z, xw = x * w, yw = y * w, zw = z * w;
    return XMMATRIX(XMVECTOR{1.0f - 2.0f * (yy + zz), 2.0f * (xy + zw), 2.0f * (xz - yw), 0},
                    XMVECTOR{2.0f * (xy - zw), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + xw), 0},
                    XMVECTOR{2.0f * (xz + yw), 2.0f * (yz - xw), 1.0f - 2.0f * (xx + yy), 0}, g_XMIdentityR3.v);
}

// Declared early because the matrix builder that follows goes through the quaternion form, which
// is defined in the quaternion section below.
XMVECTOR XM_CALLCONV XMQuaternionRotationRollPitchYaw(float pitch, float yaw, float roll) noexcept;
XMVECTOR XM_CALLCONV XMQuaternionRotationMatrix(FXMMATRIX M) noexcept;

// Roll about Z, then pitch about X, then yaw about Y: Rz · Rx · Ry.
inline XMMATRIX XM_CALLCONV XMMatrixRotationRollPitchYaw(float pitch, float yaw, float roll) noexcept
{
    // The parameters are ordered pitch, yaw, roll, while the rotations are applied roll, pitch,
    // yaw. Building through the quaternion keeps both forms consistent.
    return XMMatrixRotationQuaternion(XMQuaternionRotationRollPitchYaw(pitch, yaw, roll));
}
// Angles = (pitch, yaw, roll).
inline XMMATRIX XM_CALLCONV XMMatrixRotationRollPitchYawFromVector(FXMVECTOR Angles) noexcept
{
    return XMMatrixRotationRollPitchYaw(Angles[0], Angles[1], Angles[2]);
}

// Scale, then rotate about RotationOrigin, then translate. Rows 0-2 are the
// rotation rows scaled by the scale's x, y, z; row 3 holds the translation.
inline XMMATRIX XM_CALLCONV XMMatrixAffineTransformation(FXMVECTOR Scaling, FXMVECTOR RotationOrigin,
                                                         FXMVECTOR RotationQuaternion, GXMVECTOR Translation) noexcept
{
    // RotationQuaternion should have unit length; otherwise the rotation rows carry extra scale on
    // top of Scaling.
    const XMMATRIX R = XMMatrixRotationQuaternion(RotationQuaternion);
    // Rotating about an origin o is: translate by −o, rotate, translate by +o.
    const XMVECTOR origin = XMVectorSetW(RotationOrigin, 0.0f);
    // Where the rotation alone would carry the pivot. Its distance from the pivot is what the
    // translation row has to make up for.
    const XMVECTOR rotatedOrigin = XMVector3TransformNormal(origin, R);
    XMMATRIX M = R;
    // Scaling the rows of R equals multiplying by the scale matrix on the left, so the scale acts
    // along the object's own axes before the rotation. The w lanes of these rows are 0 and stay 0.
    M.r[0] *= Scaling[0];
    M.r[1] *= Scaling[1];
    M.r[2] *= Scaling[2];
    // Expanding (v·S - o)·R + o + T gives v·S·R plus the constant T + o - o·R, stored here. For a
    // half turn about Z with o = (1, 0, 0), o·R is (-1, 0, 0), so row 3 is T + (2, 0, 0) and the
    // pivot itself moves by T only. The scale is taken about the zero point, not about o.
    M.r[3] = XMVectorSetW(Translation + origin - rotatedOrigin, 1.0f);
    return M;
}

// Splits M into scale, rotation quaternion and translation (rows 0-2 are the
// scaled rotation axes, row 3 the translation).
// The axes are ranked by length (ties go to the lower index); an axis shorter
// than 1e-4 is rebuilt from the others so the basis stays orthonormal, and a
// mirrored basis (negative determinant) is undone by negating the longest
// axis and its scale. Returns false, leaving *outRotQuat untouched, when the
// normalised basis is not a rotation (sheared input); callers start the
// quaternion at identity. Scale and translation are always written.
bool XM_CALLCONV XMMatrixDecompose(XMVECTOR* outScale, XMVECTOR* outRotQuat, XMVECTOR* outTrans, FXMMATRIX M) noexcept;

inline XMMATRIX XM_CALLCONV XMMatrixLookToLH(FXMVECTOR EyePosition, FXMVECTOR EyeDirection,
                                             FXMVECTOR UpDirection) noexcept
{
    // The view axes are forward r2, right r0 = up × forward, and up r1. EyeDirection must be
    // nonzero and not parallel to UpDirection, or the cross product is zero and the matrix loses
    // an axis.
    const XMVECTOR r2 = XMVector3Normalize(EyeDirection);
    const XMVECTOR r0 = XMVector3Normalize(XMVector3Cross(UpDirection, r2));
    // r2 and r0 are already unit length and perpendicular, so this product needs no normalising.
    // It is the true up axis, which may differ from the UpDirection passed in.
    const XMVECTOR r1 = XMVector3Cross(r2, r0);
    const XMVECTOR negEye = -EyePosition;
    // The view matrix is the inverse of the camera's placement: the axes go into columns, the
    // transpose of a rotation, and the eye position is negated and projected on each axis. With
    // the eye at (0, 0, -5) looking along +Z, d2 = 5, so the origin lies 5 units ahead.
    const float d0 = XMVector3Dot(r0, negEye)[0];
    const float d1 = XMVector3Dot(r1, negEye)[0];
    const float d2 = XMVector3Dot(r2, negEye)[0];
    return XMMATRIX(XMVECTOR{r0[0], r1[0], r2[0], 0}, XMVECTOR{r0[1], r1[1], r2[1], 0},
                    XMVECTOR{r0[2], r1[2], r2[2], 0}, XMVECTOR{d0, d1, d2, 1});
}
inline XMMATRIX XM_CALLCONV XMMatrixLookAtLH(FXMVECTOR EyePosition, FXMVECTOR FocusPosition,
                                             FXMVECTOR UpDirection) noexcept
{
    // The difference needs no normalising here, as XMMatrixLookToLH does it. Eye and focus must
    // not coincide.
    return XMMatrixLookToLH(EyePosition, FocusPosition - EyePosition, UpDirection);
}
inline XMMATRIX XM_CALLCONV XMMatrixLookToRH(FXMVECTOR EyePosition, FXMVECTOR EyeDirection,
                                             FXMVECTOR UpDirection) noexcept
{
    // Negating the direction makes the view-space z axis point backward, so visible points have
    // negative z. Pair this with a right-handed projection.
    return XMMatrixLookToLH(EyePosition, -EyeDirection, UpDirection);
}
inline XMMATRIX XM_CALLCONV XMMatrixLookAtRH(FXMVECTOR EyePosition, FXMVECTOR FocusPosition,
                                             FXMVECTOR UpDirection) noexcept
{
    // Equivalent to XMMatrixLookToRH with the direction from eye to focus; the subtraction is
    // already in reversed order.
    return XMMatrixLookToLH(EyePosition, EyePosition - FocusPosition, UpDirection);
}

// Projections map view-space z in [near, far] to clip depth [0, 1].
inline XMMATRIX XM_CALLCONV XMMatrixPerspectiveLH(float viewWidth, float viewHeight, float nearZ, float farZ) noexcept
{
    // viewWidth and viewHeight are measured on the near plane: x = viewWidth / 2 at z = nearZ
    // gives clip x = nearZ and w = nearZ, so it lands on 1 after the divide.
    const float twoNear = nearZ + nearZ;
    // Depth after the divide is range * (z - nearZ) / z. With near 1 and far 11, range is 1.1: z =
    // 1 gives 0 and z = 11 gives 1.1 * 10 / 11 = 1. The planes must differ, and nearZ must not be
    // 0.
    const float range = farZ / (farZ - nearZ);
    return XMMATRIX(XMVECTOR{twoNear / viewWidth, 0, 0, 0}, XMVECTOR{0, twoNear / viewHeight, 0, 0},
                    XMVECTOR{0, 0, range, 1.0f}, XMVECTOR{0, 0, -range * nearZ, 0});
}
inline XMMATRIX XM_CALLCONV XMMatrixPerspectiveFovLH(float fovAngleY, float aspectRatio, float nearZ,
                                                     float farZ) noexcept
{
    const float half = 0.5f * fovAngleY;
    // The cotangent of half the vertical field of view. At 90 degrees it is 1; a narrower angle
    // gives a larger value and so magnifies. The angle is in radians and must lie strictly between
    // 0 and pi.
    const float height = std::cos(half) / std::sin(half);
    // aspectRatio is width over height. At 16:9 and 90 degrees the horizontal factor is 0.5625, so
    // the wider view still fits into [-1, 1].
    const float width = height / aspectRatio;
    const float range = farZ / (farZ - nearZ);
    return XMMATRIX(XMVECTOR{width, 0, 0, 0}, XMVECTOR{0, height, 0, 0}, XMVECTOR{0, 0, range, 1.0f},
                    XMVECTOR{0, 0, -range * nearZ, 0});
}
inline XMMATRIX XM_CALLCONV XMMatrixPerspectiveFovRH(float fovAngleY, float aspectRatio, float nearZ,
                                                     float farZ) noexcept
{
    const float half = 0.5f * fovAngleY;
    const float height = std::cos(half) / std::sin(half);
    const float width = height / aspectRatio;
    // Visible points have negative z here, so the denominator is reversed and w is taken as -z. At
    // z = -nearZ the two depth terms cancel to 0, and at z = -farZ the numerator becomes farZ,
    // which divided by w = farZ gives 1.
    const float range = farZ / (nearZ - farZ);
    return XMMATRIX(XMVECTOR{width, 0, 0, 0}, XMVECTOR{0, height, 0, 0}, XMVECTOR{0, 0, range, -1.0f},
                    XMVECTOR{0, 0, range * nearZ, 0});
}
inline XMMATRIX XM_CALLCONV XMMatrixPerspectiveOffCenterLH(float viewLeft, float viewRight, float viewBottom,
                                                           float viewTop, float nearZ, float farZ) noexcept
{
    const float twoNear = nearZ + nearZ;
    // Extents are measured on the near plane. Left and right, and bottom and top, must differ.
    const float rw = 1.0f / (viewRight - viewLeft);
    const float rh = 1.0f / (viewTop - viewBottom);
    const float range = farZ / (farZ - nearZ);
    // The centre offset sits in row 2, so it is multiplied by z and then divided by w = z, which
    // makes it a constant shift on screen. When the extents are symmetric it vanishes, and the
    // result equals XMMatrixPerspectiveLH.
    return XMMATRIX(XMVECTOR{twoNear * rw, 0, 0, 0}, XMVECTOR{0, twoNear * rh, 0, 0},
                    XMVECTOR{-(viewLeft + viewRight) * rw, -(viewTop + viewBottom) * rh, range, 1.0f},
                    XMVECTOR{0, 0, -range * nearZ, 0});
}
inline XMMATRIX XM_CALLCONV XMMatrixOrthographicLH(float viewWidth, float viewHeight, float nearZ, float farZ) noexcept
{
    // w stays 1, so depth is linear: (z - nearZ) / (farZ - nearZ). Size does not change with
    // distance, and nearZ may be zero or negative as long as it differs from farZ.
    const float range = 1.0f / (farZ - nearZ);
    return XMMATRIX(XMVECTOR{2.0f / viewWidth, 0, 0, 0}, XMVECTOR{0, 2.0f / viewHeight, 0, 0}, XMVECTOR{0, 0, range, 0},
                    XMVECTOR{0, 0, -range * nearZ, 1.0f});
}
inline XMMATRIX XM_CALLCONV XMMatrixOrthographicRH(float viewWidth, float viewHeight, float nearZ, float farZ) noexcept
{
    // The reversed difference makes range negative, so z = -nearZ maps to 0 and z = -farZ to 1.
    const float range = 1.0f / (nearZ - farZ);
    return XMMATRIX(XMVECTOR{2.0f / viewWidth, 0, 0, 0}, XMVECTOR{0, 2.0f / viewHeight, 0, 0}, XMVECTOR{0, 0, range, 0},
                    XMVECTOR{0, 0, range * nearZ, 1.0f});
}
inline XMMATRIX XM_CALLCONV XMMatrixOrthographicOffCenterLH(float viewLeft, float viewRight, float viewBottom,
                                                            float viewTop, float nearZ, float farZ) noexcept
{
    const float rw = 1.0f / (viewRight - viewLeft);
    const float rh = 1.0f / (viewTop - viewBottom);
    const float range = 1.0f / (farZ - nearZ);
    // rw + rw is 2 / (right - left). For left 0 and right 800, x is scaled by 0.0025 and shifted
    // by -1, so 0 maps to -1 and 800 to 1. Passing the larger y as viewBottom makes y grow
    // downward on screen.
    return XMMATRIX(XMVECTOR{rw + rw, 0, 0, 0}, XMVECTOR{0, rh + rh, 0, 0}, XMVECTOR{0, 0, range, 0},
                    XMVECTOR{-(viewLeft + viewRight) * rw, -(viewTop + viewBottom) * rh, -range * nearZ, 1.0f});
}
inline XMMATRIX XM_CALLCONV XMMatrixOrthographicOffCenterRH(float viewLeft, float viewRight, float viewBottom,
                                                            float viewTop, float nearZ, float farZ) noexcept
{
    const float rw = 1.0f / (viewRight - viewLeft);
    const float rh = 1.0f / (viewTop - viewBottom);
    // As in the centred right-handed form, depth runs toward negative z; the x and y mapping is
    // the same as in the left-handed version.
    const float range = 1.0f / (nearZ - farZ);
    return XMMATRIX(XMVECTOR{rw + rw, 0, 0, 0}, XMVECTOR{0, rh + rh, 0, 0}, XMVECTOR{0, 0, range, 0},
                    XMVECTOR{-(viewLeft + viewRight) * rw, -(viewTop + viewBottom) * rh, range * nearZ, 1.0f});
}

// ---------------------------------------------------------------------------
// Quaternions (x, y, z, w)
// ---------------------------------------------------------------------------
inline XMVECTOR XM_CALLCONV XMQuaternionIdentity() noexcept
{
    // A real part of 1 and no vector part, which is why it shares the constant of matrix row 3.
    return g_XMIdentityR3;
}
inline bool XM_CALLCONV XMQuaternionEqual(FXMVECTOR Q1, FXMVECTOR Q2) noexcept
{
    // Compares components, not rotations: Q and -Q describe the same rotation but are unequal
    // here.
    return XMVector4Equal(Q1, Q2);
}
inline bool XM_CALLCONV XMQuaternionIsIdentity(FXMVECTOR Q) noexcept
{
    // Exact test for (0, 0, 0, 1). The equivalent (0, 0, 0, -1) and values off by rounding are
    // reported as not identity.
    return XMVector4Equal(Q, g_XMIdentityR3);
}
inline bool XM_CALLCONV XMQuaternionIsNaN(FXMVECTOR Q) noexcept
{
    return Q[0] != Q[0] || Q[1] != Q[1] || Q[2] != Q[2] || Q[3] != Q[3];
}
inline XMVECTOR XM_CALLCONV XMQuaternionDot(FXMVECTOR Q1, FXMVECTOR Q2) noexcept
{
    return XMVector4Dot(Q1, Q2);
}
inline XMVECTOR XM_CALLCONV XMQuaternionLengthSq(FXMVECTOR Q) noexcept
{
    return XMVector4LengthSq(Q);
}
inline XMVECTOR XM_CALLCONV XMQuaternionLength(FXMVECTOR Q) noexcept
{
    return XMVector4Length(Q);
}
inline XMVECTOR XM_CALLCONV XMQuaternionNormalize(FXMVECTOR Q) noexcept
{
    // Repeated multiplications let the length drift, and the rotation functions assume unit
    // length, so call this from time to time. A zero quaternion stays zero.
    return XMVector4Normalize(Q);
}
inline XMVECTOR XM_CALLCONV XMQuaternionNormalizeEst(FXMVECTOR Q) noexcept
{
    return XMVector4Normalize(Q);
}
inline XMVECTOR XM_CALLCONV XMQuaternionConjugate(FXMVECTOR Q) noexcept
{
    // Reverses the rotation axis. For a unit quaternion this is the inverse, without the division
    // in XMQuaternionInverse.
    return XMVECTOR{-Q[0], -Q[1], -Q[2], Q[3]};
}
inline XMVECTOR XM_CALLCONV XMQuaternionInverse(FXMVECTOR Q) noexcept
{
    // Dividing by the squared length makes the inverse right for quaternions of other lengths too:
    // (0, 0, 0, 2) gives (0, 0, 0, 2) / 4 = (0, 0, 0, 0.5). Near-zero input has no inverse and
    // returns the zero quaternion, which callers can test for.
    const float lengthSq = XMVector4Dot(Q, Q)[0];
    if (lengthSq <= FLT_EPSILON)
        return XMVectorZero();
    return XMQuaternionConjugate(Q) / lengthSq;
}

// The rotation Q1 followed by the rotation Q2 (the Hamilton product Q2·Q1).
inline XMVECTOR XM_CALLCONV XMQuaternionMultiply(FXMVECTOR Q1, FXMVECTOR Q2) noexcept
{
    // The names are swapped on purpose: a is Q2 and b is Q1, so the textbook product a·b applies
    // Q1 first. This matches XMMatrixMultiply, where the left operand also acts first.
    const float ax = Q2[0], ay = Q2[1], az = Q2[2], aw = Q2[3];
    const float bx = Q1[0], by = Q1[1], bz = Q1[2], bw = Q1[3];
    return XMVECTOR{aw * bx + bw * ax + ay * bz - az * by, aw * by + bw * ay + az * bx - ax * bz,
                    aw * bz + bw * az + ax * by - ay * bx, aw * bw - ax * bx - ay * by - az * bz};
}

// Roll about Z first, then pitch about X, then yaw about Y.
inline XMVECTOR XM_CALLCONV XMQuaternionRotationRollPitchYaw(float pitch, float yaw, float roll) noexcept
{
    // Quaternions use half angles. The components are the expanded product of three single-axis
    // quaternions; with yaw and roll at 0 only (sp, 0, 0, cp) remains. Changing the rotation order
    // would change the signs of the second terms.
    const float sp = std::sin(0.5f * pitch), cp = std::cos(0.5f * pitch);
    const float sy = std::sin(0.5f * yaw), cy = std::cos(0.5f * yaw);
    const float sr = std::sin(0.5f * roll), cr = std::cos(0.5f * roll);
    return XMVECTOR{sp * cy * cr + cp * sy * sr, cp * sy * cr - sp * cy * sr, cp * cy * sr - sp * sy * cr,
                    cp * cy * cr + sp * sy * sr};
}
// Angles = (pitch, yaw, roll).
inline XMVECTOR XM_CALLCONV XMQuaternionRotationRollPitchYawFromVector(FXMVECTOR Angles) noexcept
{
    return XMQuaternionRotationRollPitchYaw(Angles[0], Angles[1], Angles[2]);
}
inline XMVECTOR XM_CALLCONV XMQuaternionRotationNormal(FXMVECTOR NormalAxis, float angle) noexcept
{
    // NormalAxis must have unit length, since s² + c² = 1 gives a unit quaternion only then. The
    // axis's w lane is ignored.
    const float s = std::sin(0.5f * angle), c = std::cos(0.5f * angle);
    return XMVECTOR{NormalAxis[0] * s, NormalAxis[1] * s, NormalAxis[2] * s, c};
}
inline XMVECTOR XM_CALLCONV XMQuaternionRotationAxis(FXMVECTOR Axis, float angle) noexcept
{
    // A zero axis stays zero after normalising and leaves (0, 0, 0, cos(angle / 2)), which in
    // general is not unit length.
    return XMQuaternionRotationNormal(XMVector3Normalize(Axis), angle);
}
inline void XM_CALLCONV XMQuaternionToAxisAngle(XMVECTOR* pAxis, float* pAngle, FXMVECTOR Q) noexcept
{
    *pAxis = XMVectorSetW(Q, 0.0f);
    // The clamp keeps rounding in w from making std::acos return NaN. The angle lies in [0, 2pi].
    // The returned axis is the raw vector part, with length sin(angle / 2) for a unit quaternion,
    // so normalise it if a unit axis is needed; for the identity it is zero.
    const float w = Q[3] < -1.0f ? -1.0f : (Q[3] > 1.0f ? 1.0f : Q[3]);
    *pAngle = 2.0f * std::acos(w);
}

// Quaternion of the upper 3×3 of M, chosen by the diagonal so that the
// component computed from a square root is the largest one. The matrix is
// used as it is: a scaled matrix gives a quaternion that is neither unit
// length nor the matrix's pure rotation.
inline XMVECTOR XM_CALLCONV XMQuaternionRotationMatrix(FXMMATRIX M) noexcept
{
    const float m00 = M.r[0][0], m01 = M.r[0][1], m02 = M.r[0][2];
    const float m10 = M.r[1][0], m11 = M.r[1][1], m12 = M.r[1][2];
    const float m20 = M.r[2][0], m21 = M.r[2][1], m22 = M.r[2][2];
    // For a rotation, m22 = 1 - 2(x² + y²), so a value at or below 0 means x and y hold at least
    // half of the squared length. The branches then pick the larger of the two, which is at least
    // 0.5, so the division by it stays well conditioned.
    if (m22 <= 0.0f) {
        // For a rotation this equals 2(y² - x²), so its sign tells which of x and y is larger.
        // Then 1 - m22 - diff reduces to 4x², and half its root is x.
        const float diff = m11 - m00;
        if (diff <= 0.0f) {
            // x is the largest component.
            const float x = 0.5f * std::sqrt(1.0f - m22 - diff);
            // Sums and differences of mirrored entries are four times a product, for example m01 +
            // m10 = 4xy, so multiplying by 0.25 / x leaves y. The chosen component is positive,
            // which fixes which of Q and -Q is returned.
            const float k = 0.25f / x;
            return XMVECTOR{x, (m01 + m10) * k, (m02 + m20) * k, (m12 - m21) * k};
        }
        // y is the largest.
        const float y = 0.5f * std::sqrt(1.0f - m22 + diff);
        const float k = 0.25f / y;
        return XMVECTOR{(m01 + m10) * k, y, (m12 + m21) * k, (m20 - m02) * k};
    }
    // For a rotation this is 2(w² - z²), so it decides between z and w once x and y have been
    // ruled out.
    const float sum = m11 + m00;
    if (sum <= 0.0f) {
        // z is the largest.
        const float z = 0.5f * std::sqrt(1.0f + m22 - sum);
        const float k = 0.25f / z;
        return XMVECTOR{(m02 + m20) * k, (m12 + m21) * k, z, (m01 - m10) * k};
    }
    // w is the largest.
    const float w = 0.5f * std::sqrt(1.0f + m22 + sum);
    // For the identity matrix, sum is 2 and w is 0.5 * sqrt(4) = 1, so the three differences are
    // zero and the result is (0, 0, 0, 1).
    const float k = 0.25f / w;
    return XMVECTOR{(m12 - m21) * k, (m20 - m02) * k, (m01 - m10) * k, w};
}

// Spherical interpolation along the shorter arc. Near-parallel inputs
// (|cos| ≥ 1 − 1e-5) fall back to linear weights. The result is not
// re-normalised.
inline XMVECTOR XM_CALLCONV XMQuaternionSlerp(FXMVECTOR Q0, FXMVECTOR Q1, float t) noexcept
{
    // For unit quaternions the dot product is the cosine of the angle between them, which is half
    // the rotation angle that separates them. Both inputs should be unit length.
    float cosOmega = XMVector4Dot(Q0, Q1)[0];
    float sign = 1.0f;
    // Q1 and -Q1 are the same rotation. A negative cosine means the other one is closer, so its
    // sign is flipped to avoid turning the long way round.
    if (cosOmega < 0.0f) {
        cosOmega = -cosOmega;
        sign = -1.0f;
    }
    float w0, w1;
    // Below the threshold sinOmega is large enough to divide by. Closer to parallel it approaches
    // zero and the quotients lose their meaning.
    if (cosOmega < 1.0f - 0.00001f) {
        // The sine follows from the cosine, and atan2 of the pair stays accurate for small angles,
        // where an arccosine would not.
        const float sinOmega = std::sqrt(1.0f - cosOmega * cosOmega);
        const float omega = std::atan2(sinOmega, cosOmega);
        // The weights run along the arc at constant speed. At t = 0 they are 1 and 0; with omega
        // at 90 degrees and t = 0.5 both are 0.7071.
        w0 = std::sin((1.0f - t) * omega) / sinOmega;
        w1 = std::sin(t * omega) / sinOmega;
    } else {
        w0 = 1.0f - t;
        w1 = t;
    }
    // The sign goes on Q1 only, so at t = 1 the result can be -Q1: the same rotation with
    // different components. Keep this in mind when comparing the result with the input.
    return Q0 * w0 + Q1 * (w1 * sign);
}
inline XMVECTOR XM_CALLCONV XMQuaternionSlerpV(FXMVECTOR Q0, FXMVECTOR Q1, FXMVECTOR T) noexcept
{
    // Uses the x lane of T for all components, unlike XMVectorLerpV, which weights each lane
    // separately.
    return XMQuaternionSlerp(Q0, Q1, T[0]);
}

// v × R(q): the same result as XMVector3Transform with
// XMMatrixRotationQuaternion(q), without building the matrix. w becomes 0.
inline XMVECTOR XM_CALLCONV XMVector3Rotate(FXMVECTOR V, FXMVECTOR RotationQuaternion) noexcept
{
    // Clearing both w lanes keeps the real part and any plane distance out of the result;
    // XMPlaneTransform passes a plane here and depends on that.
    const XMVECTOR q = XMVectorSetW(RotationQuaternion, 0.0f);
    const float w = RotationQuaternion[3];
    const XMVECTOR v = XMVectorSetW(V, 0.0f);
    // Two cross products replace the full product with the conjugate; the quaternion must be unit
    // length. For a quarter turn about Y and v = (1, 0, 0), t is (0, 0, -1.414), w * t is (0, 0,
    // -1) and q × t is (-1, 0, 0), which add up to (0, 0, -1).
    const XMVECTOR t = 2.0f * XMVector3Cross(q, v);
    return v + w * t + XMVector3Cross(q, t);
}
inline XMVECTOR XM_CALLCONV XMVector3InverseRotate(FXMVECTOR V, FXMVECTOR RotationQuaternion) noexcept
{
    // The conjugate undoes the rotation for a unit quaternion, so this brings a world-space
    // direction back into local space.
    return XMVector3Rotate(V, XMQuaternionConjugate(RotationQuaternion));
}

inline bool XM_CALLCONV XMMatrixDecompose(XMVECTOR* outScale, XMVECTOR* outRotQuat, XMVECTOR* outTrans,
                                          FXMMATRIX M) noexcept
{
    // Used in two ways: as the shortest axis length that still counts as a direction, and as the
    // limit for the squared error of the determinant at the end.
    constexpr float epsilon = 1.0e-4f;
    const XMVECTOR basis[3] = {g_XMIdentityR0.v, g_XMIdentityR1.v, g_XMIdentityR2.v};

    // Largest, middle and smallest of three values; ties keep index order.
    auto rank = [](float v0, float v1, float v2, int& a, int& b, int& c) {
        // Also used further down on the components of one axis, not just on the lengths. For (2,
        // 2, 1) it gives a = 0, b = 1, c = 2.
        if (v0 >= v1 && v0 >= v2) {
            a = 0;
            b = v1 >= v2 ? 1 : 2;
        } else if (v1 >= v2) {
            a = 1;
            b = v0 >= v2 ? 0 : 2;
        } else {
            a = 2;
            b = v0 >= v1 ? 0 : 1;
        }
        // The three indices 0, 1 and 2 add up to 3, so the remaining one follows by subtraction.
        c = 3 - a - b;
    };

    *outTrans = M.r[3];

    // Clearing w and using the identity for row 3 makes the 4×4 determinant below equal to that of
    // the 3×3 part, whatever M holds in its last column or translation.
    XMMATRIX rows(XMVectorSetW(M.r[0], 0.0f), XMVectorSetW(M.r[1], 0.0f), XMVectorSetW(M.r[2], 0.0f), g_XMIdentityR3.v);
    // Lengths carry no sign, so a mirrored input looks like a positive scale until the determinant
    // is checked. These measured values are what is returned, even for an axis that is rebuilt
    // below.
    float scale[3] = {XMVector3Length(rows.r[0])[0], XMVector3Length(rows.r[1])[0], XMVector3Length(rows.r[2])[0]};

    int a, b, c;
    rank(scale[0], scale[1], scale[2], a, b, c);

    // If the longest axis is too short, the other two are as well; starting from a coordinate axis
    // still gives the steps below a usable basis.
    if (scale[a] < epsilon)
        rows.r[a] = basis[a];
    rows.r[a] = XMVector3Normalize(rows.r[a]);

    // The axes are handled from longest to shortest, so each rebuilt one relies on those already
    // normalised.
    if (scale[b] < epsilon) {
        int aa, bb, cc;
        // The smallest component shows the coordinate axis most nearly perpendicular to row a, so
        // the cross product cannot come close to zero. With row a = (0, 1, 0), cc is 2 and Y × Z
        // gives X. Absolute values are needed because a large negative component is also a large
        // one.
        rank(std::fabs(rows.r[a][0]), std::fabs(rows.r[a][1]), std::fabs(rows.r[a][2]), aa, bb, cc);
        rows.r[b] = XMVector3Cross(rows.r[a], basis[cc]);
    }
    rows.r[b] = XMVector3Normalize(rows.r[b]);

    // The direction of this product depends on whether a, b, c is an even or odd order of the
    // axes. With a = 1 and b = 0, Y × X gives -Z, and the determinant step below then puts the
    // handedness right.
    if (scale[c] < epsilon)
        rows.r[c] = XMVector3Cross(rows.r[a], rows.r[b]);
    rows.r[c] = XMVector3Normalize(rows.r[c]);

    // With unit rows the determinant is 1 for a rotation, -1 for a mirrored basis, and closer to 0
    // the more the axes lean toward each other.
    float det = XMMatrixDeterminant(rows)[0];
    if (det < 0.0f) {
        // Negating both the scale and the axis leaves their product, and so the matrix, unchanged.
        // Scaling by (1, -1, 1) ties on length, so x is flipped: the scale comes back as (-1, 1,
        // 1) with a half turn about Z, not as the original factors.
        scale[a] = -scale[a];
        rows.r[a] = -rows.r[a];
        det = -det;
    }

    *outScale = XMVECTOR{scale[0], scale[1], scale[2], 0.0f};

    // Accepts a determinant within 0.01 of 1, since 0.01² is 1e-4. Unit rows reach 1 only when
    // perpendicular, so a larger gap means shear, which scale and rotation alone cannot express.
    det -= 1.0f;
    if (det * det > epsilon)
        return false;

    *outRotQuat = XMQuaternionRotationMatrix(rows);
    return true;
}

// ---------------------------------------------------------------------------
// Planes (a, b, c, d): a point p is on the plane when a·x + b·y + c·z + d = 0
// ---------------------------------------------------------------------------
inline XMVECTOR XM_CALLCONV XMPlaneDot(FXMVECTOR P, FXMVECTOR V) noexcept
{
    // Uses V's own w to weight d; set it to 1 for points and 0 for directions, or call one of the
    // two forms below.
    return XMVector4Dot(P, V);
}
inline XMVECTOR XM_CALLCONV XMPlaneDotCoord(FXMVECTOR P, FXMVECTOR V) noexcept
{
    // Treats V as a point with w = 1. With a unit normal the result is the signed distance,
    // positive on the side the normal points to; otherwise only its sign is meaningful.
    return Internal::Splat(P[0] * V[0] + P[1] * V[1] + P[2] * V[2] + P[3]);
}
inline XMVECTOR XM_CALLCONV XMPlaneDotNormal(FXMVECTOR P, FXMVECTOR V) noexcept
{
    // Leaves out d, so it measures how far a direction runs along the normal, independent of where
    // the plane lies.
    return XMVector3Dot(P, V);
}
inline XMVECTOR XM_CALLCONV XMPlaneNormalize(FXMVECTOR P) noexcept
{
    // d is divided as well, so the plane keeps its position: (0, 2, 0, -6) becomes (0, 1, 0, -3),
    // both meaning y = 3. A plane with a zero normal becomes all zeros.
    const float length = std::sqrt(P[0] * P[0] + P[1] * P[1] + P[2] * P[2]);
    return length > 0.0f ? P / length : XMVectorZero();
}
// Transforms a plane by a matrix (pass the inverse transpose of the point transform).
inline XMVECTOR XM_CALLCONV XMPlaneTransform(FXMVECTOR P, FXMMATRIX M) noexcept
{
    return XMVector4Transform(P, M);
}
// Rotates the plane's normal by a quaternion and moves the plane by a translation.
inline XMVECTOR XM_CALLCONV XMPlaneTransform(FXMVECTOR P, FXMVECTOR Rotation, FXMVECTOR Translation) noexcept
{
    // The quaternion must be unit length, so that a normalised plane stays normalised. The plane's
    // d lane does not enter the rotation.
    const XMVECTOR normal = XMVector3Rotate(P, Rotation);
    // Rotation about the origin keeps d, and moving the points by T lowers it by normal · T. The
    // plane (0, 1, 0, -3) moved by (0, 2, 0) gets d = -5, which is y = 5.
    const float d = P[3] - XMVector3Dot(normal, Translation)[0];
    return XMVectorSetW(normal, d);
}
inline XMVECTOR XM_CALLCONV XMPlaneFromPointNormal(FXMVECTOR Point, FXMVECTOR Normal) noexcept
{
    // d is chosen so that Point satisfies the plane equation. Normal is stored as given; pass a
    // unit one if distances will be read from the plane.
    return XMVectorSetW(Normal, -XMVector3Dot(Point, Normal)[0]);
}
inline XMVECTOR XM_CALLCONV XMPlaneFromPoints(FXMVECTOR Point1, FXMVECTOR Point2, FXMVECTOR Point3) noexcept
{
    // The order of the points sets the facing side: (0, 0, 0), (1, 0, 0), (0, 1, 0) gives a normal
    // of +Z, and swapping two points reverses it. Points on one line give a zero normal and so an
    // all-zero plane.
    const XMVECTOR normal = XMVector3Normalize(XMVector3Cross(Point2 - Point1, Point3 - Point1));
    return XMPlaneFromPointNormal(Point1, normal);
}

// ---------------------------------------------------------------------------
// Screen-space projection
// ---------------------------------------------------------------------------
inline XMVECTOR XM_CALLCONV XMVector3Project(FXMVECTOR V, float viewportX, float viewportY, float viewportWidth,
                                             float viewportHeight, float viewportMinZ, float viewportMaxZ,
                                             FXMMATRIX Projection, CXMMATRIX View, CXMMATRIX World) noexcept
{
    // Combined in the order the transforms act on a row vector: world, then view, then projection.
    const XMMATRIX transform = XMMatrixMultiply(XMMatrixMultiply(World, View), Projection);
    const XMVECTOR clip = XMVector3TransformCoord(V, transform);
    // Clip x and y in [-1, 1] become [0, 1] and then pixels. Screen y grows downward, hence the
    // minus sign: clip y = 1 lands on viewportY. With a width of 800 and viewportX 0, clip x = 0
    // lands on 400.
    return XMVECTOR{(clip[0] * 0.5f + 0.5f) * viewportWidth + viewportX,
                    (-clip[1] * 0.5f + 0.5f) * viewportHeight + viewportY,
                    clip[2] * (viewportMaxZ - viewportMinZ) + viewportMinZ, 0.0f};
}
inline XMVECTOR XM_CALLCONV XMVector3Unproject(FXMVECTOR V, float viewportX, float viewportY, float viewportWidth,
                                               float viewportHeight, float viewportMinZ, float viewportMaxZ,
                                               FXMMATRIX Projection, CXMMATRIX View, CXMMATRIX World) noexcept
{
    // Inverts the whole chain at once, so the product order must match XMVector3Project. If it is
    // singular, for example because of a zero scale in World, the result holds infinities or NaNs.
    const XMMATRIX transform = XMMatrixInverse(nullptr, XMMatrixMultiply(XMMatrixMultiply(World, View), Projection));
    // Undoes the viewport mapping step by step: 400 of 800 pixels gives 0.5 * 2 - 1 = 0. Width,
    // height and the depth range must not be zero.
    const XMVECTOR clip{(V[0] - viewportX) / viewportWidth * 2.0f - 1.0f,
                        -((V[1] - viewportY) / viewportHeight * 2.0f - 1.0f),
                        (V[2] - viewportMinZ) / (viewportMaxZ - viewportMinZ), 0.0f};
    // The divide by w after the inverse transform undoes the perspective divide, so the input's w
    // need not be known.
    return XMVector3TransformCoord(clip, transform);
}

// ---------------------------------------------------------------------------
// Processor support
// ---------------------------------------------------------------------------
namespace Internal {
// Leaf 1 of the processor identification must exist and report SSE (bit 25)
// and SSE2 (bit 26) in its EDX feature word.
constexpr bool CpuidReportsSseAndSse2(unsigned highestLeaf, unsigned leaf1Edx) noexcept
{
    constexpr unsigned sse = 1u << 25;
    constexpr unsigned sse2 = 1u << 26;
    // Both bits must be set, so the masked value is compared with the full mask and not just with
    // zero: 0x06000000 passes and 0x02000000, SSE alone, does not. Taking plain numbers keeps the
    // rule apart from the processor query and usable at compile time.
    return highestLeaf >= 1 && (leaf1Edx & (sse | sse2)) == (sse | sse2);
}
} // namespace Internal

// True when the processor runs this library's code paths. Other processor
// families than x86 have no such check and always pass.
inline bool XMVerifyCPUSupport() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // Returns the highest basic leaf, or 0 when the instruction is not available, so the query
    // below runs only where leaf 1 exists.
    const unsigned highestLeaf = __get_cpuid_max(0, nullptr);
    // Zeroed so that edx has a defined value when the query is skipped; the check then fails on
    // the leaf number.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (highestLeaf >= 1)
        __cpuid(1, eax, ebx, ecx, edx);
    return Internal::CpuidReportsSseAndSse2(highestLeaf, edx);
#else
    return true;
#endif
}

} // namespace DirectX
