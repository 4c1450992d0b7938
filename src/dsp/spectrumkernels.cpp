#include "dsp/spectrumkernels.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kernels {
namespace {

#if defined(__GNUC__)
#define KC_INLINE inline __attribute__((always_inline))
#else
#define KC_INLINE inline
#endif

KC_INLINE std::uint64_t bitsOf(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

KC_INLINE double fromBits(std::uint64_t b)
{
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// 10*log10(y) for a positive, normal, finite y; written without branches or
// tables so that the compiler can vectorise it (the library's log10 element
// by element would cost more than the transform).
//
// y = 2^k * m with m in [sqrt(1/2), sqrt(2)); with f = m - 1 (exact) and
// s = f / (m + 1), ln(m) = 2 atanh(s) = 2s + s z P(z), z = s^2,
// P(z) = sum 2 z^j / (2j + 3). Written as f - s (f - z P) (2s = f - s f), the
// same value with the exact f leading, ln(m) is within an ulp. |s| <= 0.1716,
// so z <= 0.0295; P is the degree-6 polynomial interpolating the series at
// the 7 Chebyshev nodes of that interval, its error below 1e-17 of ln(m).
// The level is within 2 ulp of 10 log10(y) (about 1.5 measured; the
// library's log10 times 10 is about 1.9).
KC_INLINE double decibelNormal(double y)
{
    const std::uint64_t bits = bitsOf(y);
    // Adding 1.0's exponent minus sqrt(1/2)'s pattern carries into the
    // exponent field exactly when the mantissa is at or above sqrt(1/2).
    const std::uint64_t sqrtHalf = 0x3fe6a09e667f3bcdULL;
    const std::uint64_t shifted = bits + (0x3ff0000000000000ULL - sqrtHalf);
    const double m = fromBits((shifted & 0x000fffffffffffffULL) + sqrtHalf);
    // k + 1023 as a double without an integer conversion: (2^52 + k + 1023) - (2^52 + 1023).
    const double k =
        fromBits((shifted >> 52) | 0x4330000000000000ULL) - (4503599627370496.0 + 1023.0);

    const double f = m - 1.0;
    const double s = f / (m + 1.0);
    const double z = s * s;
    double P = 0.14616442170439128;
    P = P * z + 0.15331722267232292;
    P = P * z + 0.18182889102596764;
    P = P * z + 0.22222211135163059;
    P = P * z + 0.28571428625972611;
    P = P * z + 0.39999999999899516;
    P = P * z + 0.66666666666666696;
    const double lnM = f - s * (f - z * P);

    const double tenLog10Of2 = 3.0102999566398119521; // 10 * log10(2)
    const double tenOverLn10 = 4.3429448190325182765; // 10 / ln(10)
    return k * tenLog10Of2 + lnM * tenOverLn10;
}

// Lets the compiler vectorise a loop whose output may be one of its inputs:
// every element is read before it is written and no other element is.
#if defined(__GNUC__) && !defined(__clang__)
#define KC_SAME_INDEX_ONLY _Pragma("GCC ivdep")
#else
#define KC_SAME_INDEX_ONLY
#endif

KC_INLINE void magnitudesBody(const double* re, const double* im, double* out, int n)
{
    KC_SAME_INDEX_ONLY
    for (int i = 0; i < n; ++i)
        out[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
}

KC_INLINE bool normalSquare(double y)
{
    return y >= DBL_MIN && y <= DBL_MAX;
}

// With Shifted, each level also goes, plus offset, into shifted.
template <bool Shifted>
KC_INLINE void levelsBody(const double* x, double* out, double offset, double* shifted, int n)
{
    // Block by block: a block whose squares are all normal takes the fast
    // formula in one vector loop; a block that holds a zero, subnormal,
    // infinite or NaN square goes element by element, those elements through
    // the library.
    constexpr int block = 256;
    for (int start = 0; start < n; start += block) {
        const int count = n - start < block ? n - start : block;
        const double* xb = x + start;
        double* ob = out + start;
        double* sb = Shifted ? shifted + start : nullptr;
        // Told from the bits of |x| alone, without the squares: a square is
        // surely normal when 2^-511 <= |x| < 2^511. Near those bounds (and
        // for zero, infinities and NaN) the block takes the careful way.
        const std::int64_t lowest = 0x2000000000000000LL;  // 2^-511
        const std::int64_t highest = 0x5fe0000000000000LL; // 2^511
        std::int64_t special = 0;
        for (int i = 0; i < count; ++i) {
            const std::int64_t magnitude = std::int64_t(bitsOf(xb[i]) & 0x7fffffffffffffffULL);
            special |= std::int64_t(magnitude < lowest) | std::int64_t(magnitude >= highest);
        }
        if (!special) {
            KC_SAME_INDEX_ONLY
            for (int i = 0; i < count; ++i) {
                const double level = decibelNormal(xb[i] * xb[i]);
                ob[i] = level;
                if (Shifted)
                    sb[i] = level + offset;
            }
        } else {
            for (int i = 0; i < count; ++i) {
                const double y = xb[i] * xb[i];
                const double level = normalSquare(y) ? decibelNormal(y) : 10.0 * std::log10(y);
                ob[i] = level;
                if (Shifted)
                    sb[i] = level + offset;
            }
        }
    }
}

KC_INLINE void decibelsBody(const double* x, double* out, int n)
{
    levelsBody<false>(x, out, 0.0, nullptr, n);
}

KC_INLINE void decibelsShiftedBody(const double* x, double* levels, double offset, double* shifted,
                                   int n)
{
    levelsBody<true>(x, levels, offset, shifted, n);
}

KC_INLINE void narrowOffsetBody(const double* x, double offset, double* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<float>(x[i] - offset);
}

KC_INLINE void narrowedMagnitudesBody(const double* interleaved, double scale, double* out, int n)
{
    for (int i = 0; i < n; ++i) {
        const double re = static_cast<float>(interleaved[2 * i] * scale);
        const double im = static_cast<float>(interleaved[2 * i + 1] * scale);
        out[i] = std::sqrt(re * re + im * im);
    }
}

KC_INLINE void narrowToComplexBody(const double* x, double* interleaved, int n)
{
    for (int i = 0; i < n; ++i) {
        interleaved[2 * i] = static_cast<float>(x[i]);
        interleaved[2 * i + 1] = 0.0;
    }
}

KC_INLINE void narrowScaledSplitBody(const double* interleaved, double scale, double* re,
                                     double* im, int n)
{
    for (int i = 0; i < n; ++i) {
        re[i] = static_cast<float>(interleaved[2 * i] * scale);
        im[i] = static_cast<float>(interleaved[2 * i + 1] * scale);
    }
}

#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
// Builds of each loop for wider vector units, chosen once at run time. The
// same operations in the same order: only the vector width differs, and
// with contraction off (see CMakeLists.txt) no multiply-add is fused, so the
// results equal the portable build's bit for bit.
#define KC_AVX2 __attribute__((target("avx2,fma")))
#define KC_AVX512 __attribute__((target("avx512f,fma,prefer-vector-width=512")))
// The loops bound by the square root unit or by moving data ran faster with
// 256-bit vectors than with 512-bit ones on the AVX-512 machines measured;
// only the decibels, which are bound by arithmetic, gain from the full width.
#define KC_AVX512_HALF __attribute__((target("avx512f,fma,prefer-vector-width=256")))

#define KC_WIDE(name, avx512, params, args)                                                        \
    KC_AVX2 void name##Avx2 params                                                                 \
    {                                                                                              \
        name##Body args;                                                                           \
    }                                                                                              \
    avx512 void name##Avx512 params                                                                \
    {                                                                                              \
        name##Body args;                                                                           \
    }

KC_WIDE(magnitudes, KC_AVX512_HALF, (const double* re, const double* im, double* out, int n),
        (re, im, out, n))
KC_WIDE(decibels, KC_AVX512, (const double* x, double* out, int n), (x, out, n))
KC_WIDE(decibelsShifted, KC_AVX512, (const double* x, double* l, double o, double* s, int n),
        (x, l, o, s, n))
KC_WIDE(narrowOffset, KC_AVX512_HALF, (const double* x, double o, double* out, int n),
        (x, o, out, n))
KC_WIDE(narrowedMagnitudes, KC_AVX512_HALF, (const double* c, double s, double* out, int n),
        (c, s, out, n))
KC_WIDE(narrowToComplex, KC_AVX512_HALF, (const double* x, double* c, int n), (x, c, n))
KC_WIDE(narrowScaledSplit, KC_AVX512_HALF,
        (const double* c, double s, double* re, double* im, int n), (c, s, re, im, n))

bool cpuHas(Path path)
{
    switch (path) {
    case Path::Avx512:
        return __builtin_cpu_supports("avx512f");
    case Path::Avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case Path::Portable:
        return true;
    }
    return false;
}

#define KC_DISPATCH(name, ...)                                                                     \
    switch (current()) {                                                                           \
    case Path::Avx512:                                                                             \
        return name##Avx512(__VA_ARGS__);                                                          \
    case Path::Avx2:                                                                               \
        return name##Avx2(__VA_ARGS__);                                                            \
    case Path::Portable:                                                                           \
        break;                                                                                     \
    }                                                                                              \
    return name##Body(__VA_ARGS__)
#else
bool cpuHas(Path path)
{
    return path == Path::Portable;
}

#define KC_DISPATCH(name, ...) return name##Body(__VA_ARGS__)
#endif

Path& current()
{
    static Path path = cpuHas(Path::Avx512) ? Path::Avx512
        : cpuHas(Path::Avx2)                ? Path::Avx2
                                            : Path::Portable;
    return path;
}

} // namespace

bool selectPath(Path path)
{
    if (!cpuHas(path))
        return false;
    current() = path;
    return true;
}

Path selectedPath()
{
    return current();
}

void magnitudes(const double* re, const double* im, double* out, int n)
{
    KC_DISPATCH(magnitudes, re, im, out, n);
}

void decibels(const double* x, double* out, int n)
{
    KC_DISPATCH(decibels, x, out, n);
}

void decibelsShifted(const double* x, double* levels, double offset, double* shifted, int n)
{
    KC_DISPATCH(decibelsShifted, x, levels, offset, shifted, n);
}

void narrowOffset(const double* x, double offset, double* out, int n)
{
    KC_DISPATCH(narrowOffset, x, offset, out, n);
}

void narrowedMagnitudes(const double* interleaved, double scale, double* out, int n)
{
    KC_DISPATCH(narrowedMagnitudes, interleaved, scale, out, n);
}

void narrowToComplex(const double* x, double* interleaved, int n)
{
    KC_DISPATCH(narrowToComplex, x, interleaved, n);
}

void narrowScaledSplit(const double* interleaved, double scale, double* re, double* im, int n)
{
    KC_DISPATCH(narrowScaledSplit, interleaved, scale, re, im, n);
}

} // namespace kernels
