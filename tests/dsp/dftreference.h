#ifndef KC_TEST_DFTREFERENCE_H
#define KC_TEST_DFTREFERENCE_H

// Slow, obviously correct references for checking the transform engine.

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

using Cx = std::complex<long double>;

// X[k] = sum_j x[j] * exp(sign * 2*pi*i * j*k / n), unscaled, in long double.
inline std::vector<Cx> directDft(const std::vector<Cx>& x, int sign)
{
    const std::int64_t n = static_cast<std::int64_t>(x.size());
    const long double pi = 3.141592653589793238462643383279502884L;
    std::vector<Cx> X(x.size());
    for (std::int64_t k = 0; k < n; ++k) {
        Cx sum = 0;
        for (std::int64_t j = 0; j < n; ++j) {
            const long double angle = sign * 2 * pi * static_cast<long double>((j * k) % n) / n;
            sum += x[j] * Cx(std::cos(angle), std::sin(angle));
        }
        X[k] = sum;
    }
    return X;
}

// Deterministic values in [-1, 1), already representable as float.
class TestSignal {
public:
    explicit TestSignal(std::uint32_t seed) : state(seed) { }
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<double>(state >> 8) / (1u << 23) - 1.0);
    }

private:
    std::uint32_t state;
};

#endif
