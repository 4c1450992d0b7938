#ifndef KC_DSP_SPECTRUMKERNELS_H
#define KC_DSP_SPECTRUMKERNELS_H

// Element-wise loops of the spectrum operations, kept apart so that they can
// be built for speed (vectorised, with a wider instruction set where the CPU
// has one). The plotting chain runs them over every transform bin.

namespace kernels {

// Which build of the loops runs: the widest the CPU has, unless one is
// selected (tests run each in turn). All give the same numbers bit for bit
// (the file is built without fused multiply-adds), so a capture looks the
// same on every machine.
enum class Path { Portable, Avx2, Avx512 };
// False, and no change, when this CPU or this compiler lacks the path.
bool selectPath(Path path);
Path selectedPath();

// out[i] = sqrt(re[i]^2 + im[i]^2). out may be re or im.
void magnitudes(const double* re, const double* im, double* out, int n);

// out[i] = 10 * log10(x[i] * x[i]); 0 gives minus infinity, infinities and
// NaN pass through as log10 has them. Normal squares go through a polynomial
// of our own, within 2 units in the last place of the exact level (the
// library's log10 per element would cost more than the transform); zero,
// subnormal and non-finite squares through std::log10. out may be x.
void decibels(const double* x, double* out, int n);

// The same levels into `levels`, and each plus offset into `shifted`, in
// one pass: a view that shows the levels raised needs no second pass over
// them. levels may be x; shifted must be neither.
void decibelsShifted(const double* x, double* levels, double offset, double* shifted, int n);

// Real transform input: out[i] = x[i] - offset, through single precision.
void narrowOffset(const double* x, double offset, double* out, int n);

// Transform output to magnitudes: out[i] = sqrt(re^2 + im^2) with re and im
// = interleaved[2i] and [2i + 1] times scale, through single precision;
// narrowScaledSplit followed by magnitudes in one pass, bit for bit. out
// must not overlap interleaved.
void narrowedMagnitudes(const double* interleaved, double scale, double* out, int n);

// Transform input: interleaved[2i] = x[i] through single precision,
// interleaved[2i + 1] = 0.
void narrowToComplex(const double* x, double* interleaved, int n);

// Transform output: re[i] and im[i] = interleaved[2i] and [2i + 1] times
// scale, through single precision.
void narrowScaledSplit(const double* interleaved, double scale, double* re, double* im, int n);

} // namespace kernels

#endif
