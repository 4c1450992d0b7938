#ifndef KC_DSP_FFTENGINE_H
#define KC_DSP_FFTENGINE_H

// The one place where the program runs Fourier transforms: a thin layer over
// FFTW (double precision) with two process-wide work buffers and a cache of
// plans keyed by transform size (the beat spectrum's real-input transform has
// a third buffer). Not thread-safe: every caller runs on the GUI thread;
// fftMutex guards only the backward transform of matched_filter_core.

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <vector>

// One array element of the transform routines: 12 bytes, 12-byte stride.
// No routine here reads or writes `spare`.
struct ComplexSample {
    float re;
    float im;
    float spare;
};
static_assert(sizeof(ComplexSample) == 12, "ComplexSample must stay 12 bytes");

// Transform sizes served by A_fft.
constexpr int kFftMinSize = 2;
constexpr int kFftMaxSize = 524288;
// Number of distinct sizes whose plans are cached; sizes are never evicted.
constexpr int kFftTrackedPlans = 64;

extern QMutex fftMutex;

// Transforms elements 0..n-1 of data in place. direction 1 is forward and is
// normalised by 1/n; any other direction is backward and unscaled. Sizes
// outside kFftMinSize..kFftMaxSize, or a size for which no plan slot is left,
// leave the data unchanged.
void A_fft(ComplexSample* data, int n, int direction);
void fft_forward(ComplexSample* data, int n);

// The forward transform of n real samples as fft_forward followed by
// fft_swap_halves would leave it (values narrowed to float, normalised by
// 1/n, DC at index n/2), written straight into re and im without the
// intermediate element array. Returns false when the size cannot be
// transformed; re and im then hold the samples, narrowed and half-swapped,
// with zero imaginary parts, as the element route would.
bool fft_forward_centred(const double* samples, int n, double* re, double* im);

// The transform of the beat spectrum, on real input: x[i] - offset for
// i < n (each narrowed to float, as fft_forward narrows), followed by zeros
// up to length L, transformed forward and normalised by 1/L. out[k] receives
// the magnitude of bin k for k < bins, each part narrowed to float after the
// scaling, as fft_forward leaves it. Only bins 0 .. L/2 exist. The real
// transform shares the size's plan slot with the complex ones; its input
// lives in a buffer of its own, so the zeros stay in place from call to call
// and only the live samples are written. False, with out untouched, when L
// cannot be transformed now (see fft_can_transform), n is not within 1 .. L,
// bins is not within 0 .. L/2 + 1, or the input buffer cannot be obtained.
bool fft_padded_real_magnitudes(const double* x, int n, double offset, int L, double* out,
                                int bins);

// Exchanges the first n/2 elements with the next n/2 (for odd n the last
// element stays where it is).
void fft_swap_halves(ComplexSample* data, int n);

// Writes "re,im\n" per element into fileName (relative to the working
// directory); a file that cannot be opened is skipped.
void dump_complex_array(const ComplexSample* data, int count, const QString& fileName);

// The text dump_complex_array writes for `count` elements.
QByteArray complex_array_text(const ComplexSample* data, int count);

// dump_complex_array that tells whether the file was written completely:
// false with the reason (the system's error text) in *reason.
bool write_complex_array(const ComplexSample* data, int count, const QString& fileName,
                         QString* reason);

// The first dump file of a checked matched filter that could not be written.
struct DumpFailure {
    QString file; // empty: every dump file was written
    QString reason;
};

// Spectral cross-correlation of rx with ref (n samples each, zero padded to
// fftSize). Writes 10*log10 of the correlation power into out[k].re for
// k = 0 .. fftSize/4 - 2, and the seven debug dump files into the working
// directory. When `correlation` is given it receives the complex values the
// dB figures come from (fftSize/2 of them, bin k an echo delay of 2*k
// samples), so that callers needing the phase do not correlate again. With
// `checked` every dump file is written through write_complex_array, and the
// first one that fails ends the dumping (the correlation is still computed)
// and is reported there.
void matched_filter_core(const float* rx, const float* ref, int n, int fftSize, ComplexSample* out,
                         std::vector<ComplexSample>* correlation = nullptr,
                         DumpFailure* checked = nullptr);

// A cached plan of the engine, run on buffers of the caller's own: the very
// transform A_fft runs, so the results are identical bit for bit, but any
// number of threads may run it at once, each with its own FftWork. Plans are
// made by fft_plan on the thread that uses the engine, before the threads
// start (planning is not thread-safe).
struct FftPlan;
// The plan of A_fft for size n and direction (made and cached now if need
// be); nullptr when A_fft could not transform n.
const FftPlan* fft_plan(int n, bool forward);

// Transform buffers of one thread, for sizes up to `capacity`.
class FftWork {
public:
    explicit FftWork(int capacity);
    ~FftWork();
    FftWork(const FftWork&) = delete;
    FftWork& operator=(const FftWork&) = delete;
    // Interleaved re, im of the input, then of the output.
    double* in() const { return inBuffer; }
    double* out() const { return outBuffer; }
    bool ok() const { return inBuffer && outBuffer; }

private:
    double* inBuffer = nullptr;
    double* outBuffer = nullptr;
};

// Transforms work.in() into work.out() with `plan` (unscaled, in double
// precision, as FFTW gives it).
void fft_execute(const FftPlan* plan, FftWork& work);

// The matched filter of matched_filter_core for many pulses of one length
// against one reference, without dump files: the reference spectrum is
// computed once, and correlate() may run on several threads at once.
class MatchedFilterBank {
public:
    // n samples per pulse; the first min(n, refCount) samples of ref are
    // used, the rest is zero. ok() is false when the engine cannot transform
    // the sizes 4n and 2n.
    MatchedFilterBank(int n, const float* ref, int refCount);
    bool ok() const { return forward && backward; }
    int pulseLength() const { return n; }

    // matched_filter_core's correlation of the n samples rx for range bins
    // 0 .. n-1, bit for bit; work needs a capacity of 4n.
    void correlate(const float* rx, FftWork& work, float* reIm) const;

private:
    int n = 0;
    const FftPlan* forward = nullptr;
    const FftPlan* backward = nullptr;
    std::vector<ComplexSample> cal; // conjugated reference spectrum, first 2n bins
};

// True when A_fft would transform size n now: n within the limits and its
// plan cached or a cache slot still free.
bool fft_can_transform(int n);

#endif
