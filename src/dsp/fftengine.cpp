#include "dsp/fftengine.h"

#include "dsp/spectrumkernels.h"

#include <QDebug>
#include <QFile>
#include <QTextStream>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

QMutex fftMutex;

namespace {

// Both buffers hold the largest transform; they are allocated on first use
// and kept for the life of the process so that every cached plan stays valid.
fftw_complex* fftIn = nullptr;
fftw_complex* fftOut = nullptr;

// Real input of the beat spectrum's transform, as large as the largest
// transform. Values realLive .. realClean-1 are zeros, so a padded input
// only needs its live samples written (and the tail of a longer earlier
// one cleared); beyond realClean nothing has been written yet (it is
// cleared when first used, so that only what is used is touched). No other
// routine writes here.
double* fftRealIn = nullptr;
int realLive = 0;
int realClean = 0;

struct TrackedPlan {
    fftw_plan forward = nullptr;
    fftw_plan backward = nullptr;
    fftw_plan realForward = nullptr; // real input in fftRealIn, bins 0 .. n/2 into fftOut
    int size = 0;                    // 0: slot free
    bool hasForward = false;
    bool hasBackward = false;
    bool hasRealForward = false;
};
TrackedPlan trackedPlans[kFftTrackedPlans];

// Conversion of the correlation output; the matched filter always uses "dB".
const char* const outputMode = "dB";

void allocateBuffers()
{
    const size_t bytes = sizeof(fftw_complex) * static_cast<size_t>(kFftMaxSize);
    if (!fftIn) {
        fftIn = static_cast<fftw_complex*>(fftw_malloc(bytes));
        if (!fftIn) {
            std::printf("A_fft: failed to fftw_malloc in with max FFT size=%d\n", kFftMaxSize);
            std::fflush(stdout);
            std::exit(1);
        }
    }
    if (!fftOut) {
        fftOut = static_cast<fftw_complex*>(fftw_malloc(bytes));
        if (!fftOut) {
            std::printf("A_fft: failed to fftw_malloc out with max FFT size=%d\n", kFftMaxSize);
            std::fflush(stdout);
            std::exit(1);
        }
    }
}

// The slot holding size n, or the first free one; nullptr when all slots
// hold other sizes.
TrackedPlan* findSlot(int n)
{
    for (TrackedPlan& slot : trackedPlans) {
        if (slot.size == n || slot.size == 0)
            return &slot;
    }
    return nullptr;
}

void reportNoPlan(int n)
{
    std::printf("A_fft: unable to create tracked plan for FFT size %d\n", n);
    std::fflush(stdout);
}

// The cached plan for size n and direction, made on first use; nullptr when
// the cache has no slot left for n (reported on standard output).
fftw_plan trackedPlan(int n, bool forward)
{
    TrackedPlan* slot = findSlot(n);
    if (!slot) {
        reportNoPlan(n);
        return nullptr;
    }
    fftw_plan& plan = forward ? slot->forward : slot->backward;
    bool& hasPlan = forward ? slot->hasForward : slot->hasBackward;
    if (!hasPlan) {
        // FFTW_ESTIMATE leaves the buffers alone, so planning needs no copy
        // of the input.
        fftw_plan made = fftw_plan_dft_1d(n, fftIn, fftOut, forward ? FFTW_FORWARD : FFTW_BACKWARD,
                                          FFTW_ESTIMATE);
        if (!made) {
            reportNoPlan(n);
            return nullptr;
        }
        slot->size = n;
        plan = made;
        hasPlan = true;
    }
    return plan;
}

// The cached real-input forward plan for size n, made on first use in the
// size's slot; nullptr when the cache has no slot left for n.
fftw_plan trackedRealPlan(int n)
{
    TrackedPlan* slot = findSlot(n);
    if (!slot) {
        reportNoPlan(n);
        return nullptr;
    }
    if (!slot->hasRealForward) {
        // Out of place, so the input (and its zeros) survives the transform.
        fftw_plan made =
            fftw_plan_dft_r2c_1d(n, fftRealIn, fftOut, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        if (!made) {
            reportNoPlan(n);
            return nullptr;
        }
        slot->size = n;
        slot->realForward = made;
        slot->hasRealForward = true;
    }
    return slot->realForward;
}

bool allocateRealInput()
{
    if (fftRealIn)
        return true;
    fftRealIn = fftw_alloc_real(static_cast<size_t>(kFftMaxSize));
    realLive = 0;
    realClean = 0;
    return fftRealIn != nullptr;
}

} // namespace

bool fft_padded_real_magnitudes(const double* x, int n, double offset, int L, double* out, int bins)
{
    if (!x || !out || n < 1 || n > L || bins < 0 || bins > L / 2 + 1 || !fft_can_transform(L))
        return false;
    allocateBuffers();
    if (!allocateRealInput())
        return false;
    const fftw_plan plan = trackedRealPlan(L);
    if (!plan)
        return false;

    kernels::narrowOffset(x, offset, fftRealIn, n);
    if (realLive > n)
        std::fill(fftRealIn + n, fftRealIn + realLive, 0.0);
    if (L > realClean)
        std::fill(fftRealIn + std::max(n, realClean), fftRealIn + L, 0.0);
    realLive = n;
    realClean = std::max(realClean, L);
    fftw_execute(plan);
    kernels::narrowedMagnitudes(fftOut[0], 1.0 / L, out, bins);
    return true;
}

bool fft_can_transform(int n)
{
    return n >= kFftMinSize && n <= kFftMaxSize && findSlot(n) != nullptr;
}

void A_fft(ComplexSample* data, int n, int direction)
{
    allocateBuffers();
    if (n < kFftMinSize || n > kFftMaxSize || !data)
        return;

    const bool forward = direction == 1;
    const fftw_plan plan = trackedPlan(n, forward);
    if (!plan)
        return;

    for (int i = 0; i < n; ++i) {
        fftIn[i][0] = data[i].re;
        fftIn[i][1] = data[i].im;
    }
    fftw_execute(plan);

    if (forward) {
        const double s = 1.0 / n;
        for (int i = 0; i < n; ++i) {
            data[i].re = static_cast<float>(fftOut[i][0] * s);
            data[i].im = static_cast<float>(fftOut[i][1] * s);
        }
    } else {
        for (int i = 0; i < n; ++i) {
            data[i].re = static_cast<float>(fftOut[i][0]);
            data[i].im = static_cast<float>(fftOut[i][1]);
        }
    }
}

bool fft_forward_centred(const double* samples, int n, double* re, double* im)
{
    allocateBuffers();
    if (n <= 0 || !samples || !re || !im)
        return false;
    const int h = n / 2;
    // Where output index i takes its value from: the halves exchanged, the
    // odd element out staying last.
    auto source = [h](int i) { return i < h ? h + i : (i < 2 * h ? i - h : i); };

    const fftw_plan plan = (n >= kFftMinSize && n <= kFftMaxSize) ? trackedPlan(n, true) : nullptr;
    if (!plan) {
        for (int i = 0; i < n; ++i) {
            re[i] = static_cast<float>(samples[source(i)]);
            im[i] = 0.0;
        }
        return false;
    }

    kernels::narrowToComplex(samples, fftIn[0], n);
    fftw_execute(plan);

    const double s = 1.0 / n;
    kernels::narrowScaledSplit(fftOut[h], s, re, im, h);
    kernels::narrowScaledSplit(fftOut[0], s, re + h, im + h, h);
    kernels::narrowScaledSplit(fftOut[2 * h], s, re + 2 * h, im + 2 * h, n - 2 * h);
    return true;
}

void fft_forward(ComplexSample* data, int n)
{
    A_fft(data, n, 1);
}

void fft_swap_halves(ComplexSample* data, int n)
{
    if (!data || n < 2)
        return;
    const int h = n / 2;
    for (int i = 0; i < h; ++i) {
        std::swap(data[i].re, data[h + i].re);
        std::swap(data[i].im, data[h + i].im);
    }
}

void dump_complex_array(const ComplexSample* data, int count, const QString& fileName)
{
    qDebug().noquote() << fileName;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QTextStream out(&file);
    for (int i = 0; i < count && data; ++i)
        out << data[i].re << ',' << data[i].im << '\n';
    out.flush();
    file.close();
}

QByteArray complex_array_text(const ComplexSample* data, int count)
{
    QByteArray text;
    QTextStream out(&text, QIODevice::WriteOnly);
    for (int i = 0; i < count && data; ++i)
        out << data[i].re << ',' << data[i].im << '\n';
    out.flush();
    return text;
}

bool write_complex_array(const ComplexSample* data, int count, const QString& fileName,
                         QString* reason)
{
    qDebug().noquote() << fileName;
    const QByteArray text = complex_array_text(data, count);
    // Unbuffered: a failing write reports the system's reason at once
    // rather than being lost in a flush at close.
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        *reason = file.errorString();
        return false;
    }
    // A file cut short is not left behind looking like a whole one.
    auto fail = [&]() {
        *reason = file.errorString();
        file.close();
        file.remove();
        return false;
    };
    qint64 done = 0;
    while (done < text.size()) {
        const qint64 written = file.write(text.constData() + done, text.size() - done);
        if (written <= 0)
            return fail();
        done += written;
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        return fail();
    return true;
}

namespace {

// One bin of the product of the input spectrum with the conjugated
// reference spectrum, in single precision; the one definition for both
// matched filters, so that they agree bit for bit.
inline ComplexSample spectrumProduct(const ComplexSample& a, const ComplexSample& b)
{
    ComplexSample z{0, 0, 0};
    z.re = a.re * b.re - a.im * b.im;
    z.im = b.re * a.im + b.im * a.re;
    return z;
}

} // namespace

void matched_filter_core(const float* rx, const float* ref, int n, int fftSize, ComplexSample* out,
                         std::vector<ComplexSample>* correlation, DumpFailure* checked)
{
    const int M = std::max(fftSize, 0);
    qDebug().nospace() << "FFTSize: " << fftSize;
    auto dump = [checked](const ComplexSample* data, int count, const QString& name) {
        if (!checked) {
            dump_complex_array(data, count, name);
            return;
        }
        if (!checked->file.isEmpty())
            return;
        QString reason;
        if (!write_complex_array(data, count, name, &reason)) {
            checked->file = name;
            checked->reason = reason;
        }
    };

    // More input than the transform holds is cut at the transform size.
    const int used = (rx && ref) ? std::clamp(n, 0, M) : 0;
    std::vector<ComplexSample> RX(static_cast<size_t>(M), ComplexSample{0, 0, 0});
    std::vector<ComplexSample> CAL(static_cast<size_t>(M), ComplexSample{0, 0, 0});
    for (int i = 0; i < used; ++i) {
        RX[i].re = rx[i];
        CAL[i].re = ref[i];
    }
    dump(RX.data(), M, QStringLiteral("RX.txt"));
    dump(CAL.data(), M, QStringLiteral("CAL.txt"));

    A_fft(RX.data(), M, 1);
    A_fft(CAL.data(), M, 1);
    dump(RX.data(), M, QStringLiteral("RX_fft.txt"));
    dump(CAL.data(), M, QStringLiteral("CAL_fft.txt"));

    for (ComplexSample& c : CAL)
        c.im = -c.im;

    const int H = M / 2;
    std::vector<ComplexSample> Z(static_cast<size_t>(H), ComplexSample{0, 0, 0});
    for (int k = 0; k < H; ++k)
        Z[k] = spectrumProduct(RX[k], CAL[k]);
    RX = {};
    CAL = {};

    dump(Z.data(), H, QStringLiteral("Z_beforeIFFT.txt"));
    {
        QMutexLocker lock(&fftMutex);
        A_fft(Z.data(), H, -1);
    }
    dump(Z.data(), H, QStringLiteral("Z_afterIFFT.txt"));
    dump(Z.data(), H, QStringLiteral("Z_AfterReOrder.txt"));

    const bool dB = std::strcmp(outputMode, "dB") == 0;
    const bool abs = std::strcmp(outputMode, "abs") == 0;
    const bool none = std::strcmp(outputMode, "none") == 0;
    for (int k = 0; out && k < M / 4 - 1; ++k) {
        const ComplexSample& z = Z[k];
        if (dB) {
            float p = z.re * z.re + z.im * z.im;
            if (p == 0.0f)
                p = 1e-6f;
            // The power is single precision, its logarithm is not: the
            // float overload would round it once more.
            out[k].re = static_cast<float>(10.0 * std::log10(static_cast<double>(p)));
        } else if (abs) {
            out[k].re = std::fabs(z.re);
        } else if (none) {
            out[k].re = z.re;
            out[k].im = z.im;
        } else {
            out[k].re = z.re;
        }
    }
    if (correlation)
        *correlation = std::move(Z);
}

// ---------------------------------------------------------------------------
// Cached plans on the caller's buffers

struct FftPlan {
    fftw_plan plan = nullptr;
    int n = 0;
};

namespace {
FftPlan planHandles[kFftTrackedPlans][2];
} // namespace

const FftPlan* fft_plan(int n, bool forward)
{
    allocateBuffers();
    if (n < kFftMinSize || n > kFftMaxSize)
        return nullptr;
    const fftw_plan plan = trackedPlan(n, forward);
    if (!plan)
        return nullptr;
    const int slot = static_cast<int>(findSlot(n) - trackedPlans);
    FftPlan& handle = planHandles[slot][forward ? 0 : 1];
    handle.plan = plan;
    handle.n = n;
    return &handle;
}

FftWork::FftWork(int capacity)
{
    const size_t bytes = sizeof(fftw_complex) * static_cast<size_t>(std::max(capacity, 1));
    // fftw_malloc aligns as it aligned the engine's own buffers, which the
    // cached plans were made for.
    inBuffer = static_cast<double*>(fftw_malloc(bytes));
    outBuffer = static_cast<double*>(fftw_malloc(bytes));
}

FftWork::~FftWork()
{
    fftw_free(inBuffer);
    fftw_free(outBuffer);
}

void fft_execute(const FftPlan* plan, FftWork& work)
{
    fftw_execute_dft(plan->plan, reinterpret_cast<fftw_complex*>(work.in()),
                     reinterpret_cast<fftw_complex*>(work.out()));
}

MatchedFilterBank::MatchedFilterBank(int pulseLength, const float* ref, int refCount)
    : n(pulseLength)
{
    if (n < 1 || 4 * qint64(n) > kFftMaxSize)
        return;
    const int M = 4 * n;
    forward = fft_plan(M, true);
    backward = fft_plan(2 * n, false);
    if (!ok())
        return;
    // The reference spectrum exactly as matched_filter_core makes it.
    std::vector<ComplexSample> CAL(static_cast<size_t>(M), ComplexSample{0, 0, 0});
    for (int i = 0; i < std::min(n, refCount); ++i)
        CAL[i].re = ref[i];
    A_fft(CAL.data(), M, 1);
    for (ComplexSample& c : CAL)
        c.im = -c.im;
    CAL.resize(2 * static_cast<size_t>(n));
    cal = std::move(CAL);
}

void MatchedFilterBank::correlate(const float* rx, FftWork& work, float* reIm) const
{
    const int M = 4 * n;
    const int H = 2 * n;
    double* in = work.in();
    const double* out = work.out();
    for (int i = 0; i < n; ++i) {
        in[2 * i] = rx[i];
        in[2 * i + 1] = 0.0;
    }
    std::fill(in + 2 * n, in + 2 * M, 0.0);
    fft_execute(forward, work);

    // The forward transform scaled and narrowed as A_fft leaves it, times
    // the conjugated reference spectrum: the backward transform's input.
    const double s = 1.0 / M;
    for (int k = 0; k < H; ++k) {
        const ComplexSample a{static_cast<float>(out[2 * k] * s),
                              static_cast<float>(out[2 * k + 1] * s), 0};
        const ComplexSample z = spectrumProduct(a, cal[k]);
        in[2 * k] = z.re;
        in[2 * k + 1] = z.im;
    }
    fft_execute(backward, work);
    for (int b = 0; b < n; ++b) {
        reIm[2 * b] = static_cast<float>(out[2 * b]);
        reIm[2 * b + 1] = static_cast<float>(out[2 * b + 1]);
    }
}
