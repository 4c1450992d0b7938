#ifndef KC_BENCH_SPECTRUMCHAINS_H
#define KC_BENCH_SPECTRUMCHAINS_H

// What the spectrum page computes per frame, three ways, for the timing
// benchmarks (bench_dsp) and the instruction counts (bench_dspcount):
//   - the chain as the pages run it now: beatSpectrum, displayedPower and
//     frequencyAxis;
//   - the chain as it ran before the real-input transform: the padded
//     input filled every frame, FFT_data over all L points, complex_mag and
//     dB over all L bins, the upper half copied out, copied again for the
//     +3 dB, and the frequency axis built anew;
//   - the floor: a bare real-input FFTW transform of the padded frame, one
//     narrowing pass and one log pass over the h bins shown.

#include "dsp/adcdataprocessing.h"
#include "dsp/beatspectrum.h"
#include "dsp/spectrumkernels.h"
#include "dsp/vectorpool.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace spectrumchains {

// A beat tone plus a little deterministic noise, in volts.
inline QVector<double> capture(int n)
{
    QVector<double> w(n);
    unsigned state = 12345u;
    for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        w[i] = 0.8 * std::sin(2 * M_PI * 1234.5 * i / 20000.0)
            + ((state >> 9) / 8388608.0 - 0.5) * 0.01;
    }
    return w;
}

constexpr double kRate = 20000.0;

// The levels and abscissas the spectrum plot gets; kept so that nothing
// is optimised away and so that the three can be compared.
struct Curve {
    QVector<double> x, y;
};

inline Curve chainNow(ADCdataProcessing& processor, const QVector<double>& w)
{
    const BeatSpectrum s = beatSpectrum(processor, w, kRate);
    return {frequencyAxis(s), displayedPower(s)};
}

inline Curve chainBefore(ADCdataProcessing& processor, const QVector<double>& w)
{
    const int n = w.size();
    const int L = 7 * n;
    const int h = L / 2;
    double sum = 0.0;
    for (double v : w)
        sum += v;
    const double mean = sum / n;
    QVector<double> padded = vectorpool::take(L);
    double* t = padded.data();
    for (int i = 0; i < n; ++i)
        t[i] = w[i] - mean;
    std::fill(t + n, t + L, 0.0);
    const QVector<double> p = processor.dB(processor.complex_mag(processor.FFT_data(padded)));
    vectorpool::keep(padded);
    QVector<double> levels = vectorpool::take(h);
    std::copy(p.constBegin() + h, p.constBegin() + 2 * h, levels.begin());
    vectorpool::keep(levels);

    Curve c;
    c.y = levels;
    for (double& v : c.y)
        v += 3.0;
    c.y[0] = c.y[1];
    c.x.resize(h);
    for (int k = 0; k < h; ++k)
        c.x[k] = k * kRate / L;
    return c;
}

class Floor {
public:
    explicit Floor(const QVector<double>& w)
        : L(7 * w.size()), h(L / 2), magnitudes(size_t(h)), levels(size_t(h))
    {
        in = fftw_alloc_real(size_t(L));
        out = fftw_alloc_complex(size_t(L / 2 + 1));
        plan = fftw_plan_dft_r2c_1d(L, in, out, FFTW_ESTIMATE);
        double sum = 0.0;
        for (double v : w)
            sum += v;
        std::fill(in, in + L, 0.0);
        kernels::narrowOffset(w.constData(), sum / w.size(), in, w.size());
    }
    ~Floor()
    {
        fftw_destroy_plan(plan);
        fftw_free(in);
        fftw_free(out);
    }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    const std::vector<double>& run()
    {
        fftw_execute(plan);
        kernels::narrowedMagnitudes(out[0], 1.0 / L, magnitudes.data(), h);
        kernels::decibels(magnitudes.data(), levels.data(), h);
        return levels;
    }

private:
    int L, h;
    double* in = nullptr;
    fftw_complex* out = nullptr;
    fftw_plan plan = nullptr;
    std::vector<double> magnitudes, levels;
};

} // namespace spectrumchains

#endif
