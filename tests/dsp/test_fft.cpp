/*
 * Checks the FFT engine, its vector element loops and the ADCdataProcessing chain against a direct
 * DFT computed in long double, against each other, and against the files they write. Most tests
 * build inputs with TestSignal or seeded generators, run the code under test on a copy, and
 * compare with an independent result such as directDft output, the complex element routines, or
 * the portable loop build. The kernel path is global state: SELECT_PATH switches it per data row,
 * and cleanup puts back the path recorded in initTestCase so later tests see the start-up choice.
 * The matched-filter tests change the current directory because the filter writes its dump files
 * there, and they register the expected debug messages before each call.
 */
#include "dftreference.h"
#include "dsp/adcdataprocessing.h"
#include "dsp/fftengine.h"
#include "dsp/spectrumkernels.h"
#include "stdoutcapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using Spectrum = QPair<QVector<double>, QVector<double>>;
// Registers kernels::Path with the meta-type system so it can be a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(kernels::Path)

namespace {

// Draws re then im for each sample from one TestSignal built from seed, so re and im come from a
// single interleaved sequence; spare is zeroed so only the tests that set it check it.
std::vector<ComplexSample> randomComplex(int n, std::uint32_t seed)
{
    TestSignal signal(seed);
    std::vector<ComplexSample> data(static_cast<size_t>(n));
    for (ComplexSample& c : data) {
        c.re = signal.next();
        c.im = signal.next();
        c.spare = 0;
    }
    return data;
}

// Widens samples to Cx for directDft; spare is dropped because the reference transform has no use
// for it.
std::vector<Cx> toCx(const std::vector<ComplexSample>& data)
{
    std::vector<Cx> x;
    for (const ComplexSample& c : data)
        x.emplace_back(c.re, c.im);
    return x;
}

// Returns a file's lines without their line feeds. It returns sentinel lines instead of an empty
// list, so a comparison with expected lines fails with a readable value. An empty file has no
// final line feed and yields "<no final line feed>".
QStringList fileLines(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing>")};
    const QByteArray all = f.readAll();
    if (!all.endsWith('\n'))
        return {QStringLiteral("<no final line feed>")};
    QStringList lines = QString::fromLatin1(all).split('\n');
    // Splitting "a\nb\n" gives {"a", "b", ""}; the trailing empty entry is dropped so the count
    // equals the number of lines written.
    lines.removeLast();
    return lines;
}

// The element loops have one build per vector width; every test that
// reaches them runs on each build this CPU has.
const QList<QPair<const char*, kernels::Path>> paths = {{"portable", kernels::Path::Portable},
                                                        {"avx2", kernels::Path::Avx2},
                                                        {"avx512", kernels::Path::Avx512}};

// Doubles with random mantissas (not float values) over exponents from
// -600 to 600, so that squares underflow, overflow or stay normal, both
// signs, with zeros, a subnormal, infinities and NaN among them.
std::vector<double> randomDoubles(int n, std::uint64_t seed)
{
    std::mt19937_64 bits(seed);
    std::vector<double> v(static_cast<size_t>(n));
    for (double& x : v) {
        const std::uint64_t r = bits();
        const double mantissa = 1.0 + double(r >> 12) / 4503599627370496.0; // 52 random bits
        // Each value takes a second draw for its exponent, from -600 to 600 inclusive, so squares
        // range from underflow to zero (2^-600 squared) up to overflow (2^600 squared).
        const int exponent = int(bits() % 1201) - 600;
        // The sign comes from bit 0 of r, which the mantissa never uses because it takes only r >>
        // 12.
        x = std::ldexp((r & 1) ? -mantissa : mantissa, exponent);
    }
    const double specials[] = {0.0,
                               -0.0,
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               1.0,
                               -1.0};
    // Every 997th index from 0 gets the next special in turn: index 0 is 0.0, 997 is -0.0, 1994 is
    // denorm_min, and 8973 starts over at 0.0. A short vector such as n = 3 gets only the 0.0 at
    // index 0.
    for (int i = 0; i < n; i += 997)
        v[static_cast<size_t>(i)] = specials[(i / 997) % 8];
    return v;
}

// Index of the first element whose bits differ, or -1.
int firstDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    // memcmp compares bit patterns, so 0.0 and -0.0 count as different and two NaNs with the same
    // bits count as equal, the reverse of what == would report.
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0)
            return int(i);
    }
    // When every compared element matches but the lengths differ, the length of a is returned as
    // the first difference.
    return a.size() == b.size() ? -1 : int(a.size());
}

// Reads the row's "path" column and switches the element loops to that build. The row is skipped
// when selectPath returns false, so a data function that uses it must add a "path" column.
#define SELECT_PATH()                                                                              \
    QFETCH(kernels::Path, path);                                                                   \
    if (!kernels::selectPath(path))                                                                \
    QSKIP("this CPU or compiler has no such build of the loops")

} // namespace

// Qt Test slots run in declaration order. Each *_data slot fills the rows for the slot of the same
// name, and the private members hold state that cleanup relies on.
class FftTest : public QObject {
    Q_OBJECT
private slots:
    // Records the path the kernels had selected before any test switched it.
    void initTestCase() { widest = kernels::selectedPath(); }
    // Runs after each test, putting the recorded path back. Without it, a row that selected the
    // portable build would leave it selected for tests that never call SELECT_PATH, such as the
    // FFT_data tests.
    void cleanup() { kernels::selectPath(widest); }

    void transformMatchesDirectDft_data();
    void transformMatchesDirectDft();
    void forwardThenBackwardRestoresInput();
    void largestSizeTransforms();
    void sizesOutsideLimitsLeaveDataAlone_data();
    void sizesOutsideLimitsLeaveDataAlone();

    void swapHalves_data();
    void swapHalves();

    void fftDataCentresTheSpectrum_data();
    void fftDataCentresTheSpectrum();
    void fftDataMatchesElementRoute_data();
    void fftDataMatchesElementRoute();
    void fftDataSmallAndEmpty();
    void fftDataNarrowsToFloat();
    void fftDataTooLargeIsUntransformed();
    void complexMag_data();
    void complexMag();
    void dB_data();
    void dB();
    void dBAcrossMagnitudes_data();
    void dBAcrossMagnitudes();
    void wideBuildsMatchPortableBitForBit_data();
    void wideBuildsMatchPortableBitForBit();
    void fusedLoopsMatchSeparateOnes_data();
    void fusedLoopsMatchSeparateOnes();
    void paddedRealRefusesWhatItCannotDo_data();
    void paddedRealRefusesWhatItCannotDo();
    void paddedRealMatchesElementRoute_data();
    void paddedRealMatchesElementRoute();
    void chainLeavesCallerVectorsAlone();
    void operationsInvokableByName();

    void dumpFormat();
    void dumpLongArrayKeepsEveryElement();
    void dumpUnopenableFileSkipped();
    void matchedFilterMatchesReference_data();
    void matchedFilterMatchesReference();
    void matchedFilterZeroPowerIsMinus60dB();
    void matchedFilterInputLongerThanTransform();

private:
    void expectDumpLogs(int fftSize);
    // Path restored by cleanup. It starts as Portable only until initTestCase overwrites it.
    kernels::Path widest = kernels::Path::Portable;
};

// Mixes primes, powers of two and composite sizes. Direction 1 is forward and -1 backward; the
// last two rows check that a direction other than 1 is treated as backward.
void FftTest::transformMatchesDirectDft_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("direction");
    for (int n : {2, 3, 4, 5, 7, 8, 12, 13, 16, 31, 64, 97, 100, 210, 257}) {
        QTest::addRow("forward %d", n) << n << 1;
        QTest::addRow("backward %d", n) << n << -1;
    }
    QTest::addRow("direction 0 is backward") << 12 << 0;
    QTest::addRow("direction 2 is backward") << 13 << 2;
}

void FftTest::transformMatchesDirectDft()
{
    QFETCH(int, n);
    QFETCH(int, direction);
    // spare is set to 42 before the transform so the check inside the loop can show the transform
    // never writes that field.
    std::vector<ComplexSample> data = randomComplex(n, 17u + n);
    for (ComplexSample& c : data)
        c.spare = 42.0f;
    const bool forward = direction == 1;
    // The reference is computed before A_fft because A_fft transforms data in place. Any direction
    // other than 1 maps to the +1 (inverse) kernel sign.
    const std::vector<Cx> expected = directDft(toCx(data), forward ? -1 : 1);

    A_fft(data.data(), n, direction);

    // Forward is normalised by 1/n, backward is not; results are floats.
    const long double scale = forward ? 1.0L / n : 1.0L;
    // Unnormalised backward sums grow with n, so the allowed error grows too: for n = 257 backward
    // it is 2e-6 * 257, about 5.1e-4.
    const double tolerance = forward ? 2e-6 : 2e-6 * n;
    for (int k = 0; k < n; ++k) {
        const Cx want = expected[k] * scale;
        QVERIFY2(std::abs(double(data[k].re - want.real())) < tolerance,
                 qPrintable(QString::number(k)));
        QVERIFY2(std::abs(double(data[k].im - want.imag())) < tolerance,
                 qPrintable(QString::number(k)));
        QCOMPARE(data[k].spare, 42.0f);
    }
}

void FftTest::forwardThenBackwardRestoresInput()
{
    // fft_forward scales by 1/n and the backward A_fft does not, so the round trip alone should
    // restore the input. This holds for odd and non-power-of-two sizes as well as 1024.
    for (int n : {6, 11, 1024, 7168}) {
        const std::vector<ComplexSample> input = randomComplex(n, 3u);
        std::vector<ComplexSample> data = input;
        fft_forward(data.data(), n);
        A_fft(data.data(), n, -1);
        for (int i = 0; i < n; ++i) {
            QVERIFY(std::abs(data[i].re - input[i].re) < 1e-5f);
            QVERIFY(std::abs(data[i].im - input[i].im) < 1e-5f);
        }
    }
}

void FftTest::largestSizeTransforms()
{
    // A unit impulse at index 1 has bins exp(-2*pi*i*k/n) / n.
    const int n = kFftMaxSize;
    // The buffer is zeroed except for the impulse, so each bin should be a single rotated term
    // divided by n.
    std::vector<ComplexSample> data(static_cast<size_t>(n), ComplexSample{0, 0, 0});
    data[1].re = 1.0f;
    fft_forward(data.data(), n);
    // Checks both edges (bins 0 and n - 1) plus the quarter and half points, where the angle lands
    // on an axis.
    for (int k : {0, 1, 1000, n / 4, n / 2, n - 1}) {
        const double angle = -2 * M_PI * k / n;
        QVERIFY(std::abs(data[k].re - std::cos(angle) / n) < 1e-12);
        QVERIFY(std::abs(data[k].im - std::sin(angle) / n) < 1e-12);
    }
}

void FftTest::sizesOutsideLimitsLeaveDataAlone_data()
{
    QTest::addColumn<int>("n");
    QTest::addRow("negative") << -4;
    QTest::addRow("zero") << 0;
    QTest::addRow("one") << 1;
    QTest::addRow("one above the largest") << kFftMaxSize + 1;
}

void FftTest::sizesOutsideLimitsLeaveDataAlone()
{
    QFETCH(int, n);
    // Negative and zero sizes still get a one-element buffer, so a valid pointer is passed. The
    // row one above the largest size gets its full length.
    const int stored = std::max(n, 1);
    const std::vector<ComplexSample> input = randomComplex(stored, 5u);
    std::vector<ComplexSample> data = input;
    // Captures standard output to show that a refused size prints nothing.
    StdoutCapture out;
    A_fft(data.data(), n, 1);
    A_fft(data.data(), n, -1);
    QCOMPARE(out.text(), QByteArray());
    // fft_can_transform must refuse the same sizes that A_fft leaves untouched.
    QVERIFY(!fft_can_transform(n));
    for (int i = 0; i < stored; ++i) {
        QCOMPARE(data[i].re, input[i].re);
        QCOMPARE(data[i].im, input[i].im);
    }
}

// Odd lengths swap the first 2 * (n / 2) elements by halves and keep the last in place. For
// example, {1, 2, 4, 5, 6} has half 2 and becomes {4, 5, 1, 2, 6}. The 41-element row swaps
// elements 0..19 with 20..39 and keeps 40.
void FftTest::swapHalves_data()
{
    QTest::addColumn<QVector<float>>("input");
    QTest::addColumn<QVector<float>>("expected");
    QTest::addRow("odd: last stays")
        << QVector<float>{1, 2, 4, 5, 6} << QVector<float>{4, 5, 1, 2, 6};
    QTest::addRow("even") << QVector<float>{1, 2, 3, 4} << QVector<float>{3, 4, 1, 2};
    QTest::addRow("two") << QVector<float>{7, 8} << QVector<float>{8, 7};
    QTest::addRow("one") << QVector<float>{7} << QVector<float>{7};
    QTest::addRow("empty") << QVector<float>{} << QVector<float>{};
    QVector<float> longIn, longOut;
    for (int i = 0; i < 41; ++i)
        longIn << float(i);
    for (int i = 20; i < 40; ++i)
        longOut << float(i);
    for (int i = 0; i < 20; ++i)
        longOut << float(i);
    longOut << 40.0f;
    QTest::addRow("longer than a scratch block") << longIn << longOut;
}

void FftTest::swapHalves()
{
    QFETCH(QVector<float>, input);
    QFETCH(QVector<float>, expected);
    std::vector<ComplexSample> data;
    for (float v : input)
        data.push_back(ComplexSample{v, -v, 1000 + v});
    fft_swap_halves(data.data(), input.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(data[i].re, expected[i]);
        QCOMPARE(data[i].im, -expected[i]);
        // spare is compared with the input at the same index, not the expected one, so it must
        // stay where it was while re and im move.
        QCOMPARE(data[i].spare, 1000 + input[i]); // spare is never touched
    }
}

void FftTest::fftDataCentresTheSpectrum_data()
{
    QTest::addColumn<int>("n");
    for (int n : {2, 8, 10, 64, 126})
        QTest::addRow("%d", n) << n;
}

// Uses only even sizes. FFT_data takes real samples, and its output is compared with the direct
// DFT divided by n at the rotated index.
void FftTest::fftDataCentresTheSpectrum()
{
    QFETCH(int, n);
    TestSignal signal(99u + n);
    QVector<double> samples;
    std::vector<Cx> x;
    for (int i = 0; i < n; ++i) {
        samples << signal.next();
        x.emplace_back(samples.last(), 0);
    }
    const std::vector<Cx> X = directDft(x, -1);

    ADCdataProcessing processor;
    const Spectrum s = processor.FFT_data(samples);
    QCOMPARE(s.first.size(), n);
    QCOMPARE(s.second.size(), n);
    // Index i holds bin (i + n/2) mod n: negative frequencies first, DC at n/2.
    for (int i = 0; i < n; ++i) {
        // For n = 10, index 0 holds bin 5, index 4 holds bin 9, and index 5 holds bin 0 (DC).
        const Cx want = X[(i + n / 2) % n] / static_cast<long double>(n);
        QVERIFY(std::abs(double(s.first[i] - want.real())) < 2e-6);
        QVERIFY(std::abs(double(s.second[i] - want.imag())) < 2e-6);
    }
}

// Runs each size on each loop build, including 7168 and 7175, which are odd and not powers of two.
void FftTest::fftDataMatchesElementRoute_data()
{
    QTest::addColumn<kernels::Path>("path");
    QTest::addColumn<int>("n");
    for (const auto& p : paths) {
        for (int n : {2, 3, 7, 64, 99, 7168, 7175})
            QTest::addRow("%s %d", p.first, n) << p.second << n;
    }
}

void FftTest::fftDataMatchesElementRoute()
{
    // FFT_data must give exactly what the element routines give: narrowing,
    // 1/n scaling and the half swap, bit for bit.
    SELECT_PATH();
    QFETCH(int, n);
    TestSignal signal(5u * n);
    QVector<double> samples;
    std::vector<ComplexSample> elements;
    for (int i = 0; i < n; ++i) {
        // The 1e-9 * i term makes most samples impossible to represent exactly as float, so
        // FFT_data must narrow them exactly as the float(...) conversion on the next line does.
        samples << signal.next() * 3.0 + 1e-9 * i; // not float-exact
        elements.push_back(ComplexSample{float(samples.last()), 0, 0});
    }
    // The element route does the transform first and the half swap second.
    fft_forward(elements.data(), n);
    fft_swap_halves(elements.data(), n);

    ADCdataProcessing processor;
    const Spectrum s = processor.FFT_data(samples);
    for (int i = 0; i < n; ++i) {
        QCOMPARE(s.first[i], double(elements[i].re));
        QCOMPARE(s.second[i], double(elements[i].im));
    }
}

void FftTest::fftDataSmallAndEmpty()
{
    ADCdataProcessing processor;
    // Empty input gives two empty vectors rather than failing.
    const Spectrum empty = processor.FFT_data({});
    QVERIFY(empty.first.isEmpty());
    QVERIFY(empty.second.isEmpty());

    // A single sample comes back as its own value with a zero imaginary part. 1.5 is exact in
    // float, so no narrowing shows.
    const Spectrum one = processor.FFT_data({1.5});
    QCOMPARE(one.first, QVector<double>{1.5});
    QCOMPARE(one.second, QVector<double>{0.0});

    // A constant of length n puts its value in the DC bin at index n/2.
    for (int n : {5, 6}) {
        // The forward 1/n scaling makes the DC bin equal the mean. For n = 5 it sits at index 2
        // and for n = 6 at index 3; every other bin should be zero.
        const Spectrum c = processor.FFT_data(QVector<double>(n, 0.75));
        for (int i = 0; i < n; ++i) {
            QVERIFY(std::abs(c.first[i] - (i == n / 2 ? 0.75 : 0.0)) < 1e-7);
            QVERIFY(std::abs(c.second[i]) < 1e-7);
        }
    }
}

void FftTest::fftDataNarrowsToFloat()
{
    ADCdataProcessing processor;
    const double v = 0.1;
    // 0.1 has no exact float form, so the result equals the widened float value, not 0.1.
    QCOMPARE(processor.FFT_data({v}).first.at(0), double(float(v)));
    // With n = 2, DC lands at index 1.
    const Spectrum two = processor.FFT_data({1.0 + 1e-9, 1.0 + 1e-9});
    QCOMPARE(two.first.at(1), 1.0); // DC: the 1e-9 is lost in single precision
}

void FftTest::fftDataTooLargeIsUntransformed()
{
    // An odd size above the largest transform makes FFT_data return the samples untransformed but
    // still swapped by halves. The values i % 7 are exact in float.
    const int n = kFftMaxSize + 3;
    QVector<double> samples(n);
    for (int i = 0; i < n; ++i)
        samples[i] = i % 7;
    ADCdataProcessing processor;
    const Spectrum s = processor.FFT_data(samples);
    const int h = n / 2;
    QCOMPARE(s.first.size(), n);
    for (int i : {0, 1, h - 1, h, h + 1, 2 * h - 1, n - 1}) {
        // Maps each output index to the sample it should hold. An index below h reads h + i, an
        // index from h to 2h - 1 reads i - h, and the odd last index reads itself. For example, i
        // = 0 reads sample h and i = h reads sample 0.
        const int from = i < h ? h + i : (i < 2 * h ? i - h : i);
        QCOMPARE(s.first[i], double(from % 7));
        QCOMPARE(s.second[i], 0.0);
    }
}

// Vectors of unequal length, including lengths 1 and 0, must give the single value -1; two empty
// vectors give an empty result. The long row uses 3-4-5 multiples, so every magnitude 5i is exact.
void FftTest::complexMag_data()
{
    QTest::addColumn<kernels::Path>("path");
    QTest::addColumn<QVector<double>>("re");
    QTest::addColumn<QVector<double>>("im");
    QTest::addColumn<QVector<double>>("expected");
    QVector<double> manyRe, manyIm, manyMag;
    for (int i = 0; i < 37; ++i) { // longer than a vector, not a multiple of one
        manyRe << 3.0 * i;
        manyIm << -4.0 * i;
        manyMag << 5.0 * i;
    }
    for (const auto& p : paths) {
        QTest::addRow("%s: lengths 3 and 4", p.first)
            << p.second << QVector<double>{1, 2, 3} << QVector<double>{1, 2, 3, 4}
            << QVector<double>{-1};
        QTest::addRow("%s: lengths 1 and 0", p.first)
            << p.second << QVector<double>{1} << QVector<double>{} << QVector<double>{-1};
        QTest::addRow("%s: empty", p.first)
            << p.second << QVector<double>{} << QVector<double>{} << QVector<double>{};
        QTest::addRow("%s: pythagorean", p.first)
            << p.second << QVector<double>{3, -5, 0, -8} << QVector<double>{4, 12, -2, 15}
            << QVector<double>{5, 13, 2, 17};
        QTest::addRow("%s: long", p.first) << p.second << manyRe << manyIm << manyMag;
    }
}

void FftTest::complexMag()
{
    SELECT_PATH();
    QFETCH(QVector<double>, re);
    QFETCH(QVector<double>, im);
    QFETCH(QVector<double>, expected);
    ADCdataProcessing processor;
    // Pythagorean inputs have exact square roots, so an exact vector comparison is expected on
    // every build.
    QCOMPARE(processor.complex_mag(qMakePair(re, im)), expected);
}

// A level is 10 log10 of the square, which is 20 log10 |x|. The sign is ignored, so -100 gives 40,
// zero gives -inf, and -1 gives 0.
void FftTest::dB_data()
{
    QTest::addColumn<QVector<double>>("input");
    QTest::addColumn<QVector<double>>("expected");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addRow("zero") << QVector<double>{0} << QVector<double>{-inf};
    QTest::addRow("minus one") << QVector<double>{-1} << QVector<double>{0};
    QTest::addRow("decades") << QVector<double>{10, 0.1, -100, 1e-3}
                             << QVector<double>{20, -20, 40, -60};
    QTest::addRow("empty") << QVector<double>{} << QVector<double>{};
}

void FftTest::dB()
{
    QFETCH(QVector<double>, input);
    QFETCH(QVector<double>, expected);
    ADCdataProcessing processor;
    const QVector<double> got = processor.dB(input);
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i) {
        // Infinities are compared directly because subtracting one infinity from another gives
        // NaN, which would fail the tolerance check.
        if (std::isinf(expected[i]))
            QCOMPARE(got[i], expected[i]);
        else
            QVERIFY(std::abs(got[i] - expected[i]) < 1e-12);
    }
}

void FftTest::dBAcrossMagnitudes_data()
{
    QTest::addColumn<kernels::Path>("path");
    for (const auto& p : paths)
        QTest::addRow("%s", p.first) << p.second;
}

void FftTest::dBAcrossMagnitudes()
{
    SELECT_PATH();
    // Every binary order of magnitude a level can take, several mantissas
    // each, against the library's log10 in long double.
    QVector<double> x;
    // Exponents from -500 to 500 keep every square a normal double. The extra values below cover
    // the zero, underflow and overflow cases.
    for (int e = -500; e <= 500; ++e) {
        for (double m :
             {1.0, 1.0000001, 0.70710678, 0.7071067811865476, 1.4142135, 1.999999, 1.2345})
            x << std::ldexp(m, e) << -std::ldexp(m, e);
    }
    const double inf = std::numeric_limits<double>::infinity();
    // 1e-170 squared underflows to zero and denorm_min squared is zero, so both give -inf. 1e160
    // squared overflows, so it gives +inf.
    x << 0.0 << -0.0 << 1e-170 << std::numeric_limits<double>::denorm_min() << 1e160 << inf << -inf;
    // Around 1, where the level is near 0 and only relative accuracy helps.
    for (int i = 1; i < 200; ++i)
        x << 1.0 + i * 1e-9 << 1.0 - i * 1e-9;

    ADCdataProcessing processor;
    const QVector<double> got = processor.dB(x);
    QCOMPARE(got.size(), x.size());
    for (int i = 0; i < x.size(); ++i) {
        // The reference uses the same double square x * x as the code under test, widened
        // afterwards. As a result, underflow and overflow of the square carry into the expected
        // level.
        const long double y = static_cast<long double>(x[i] * x[i]);
        const long double want = 10.0L * std::log10(y);
        // Only ±inf can fail this test here, since x contains no NaN. Those are compared exactly.
        if (!std::isfinite(static_cast<double>(want))) {
            QCOMPARE(got[i], static_cast<double>(want));
            continue;
        }
        // In units in the last place of the exact level rounded to double.
        const double rounded = static_cast<double>(want);
        // ulp is the gap from |rounded| to the next larger double. For x = ±1 the level is exactly
        // 0, and denorm_min stands in so the result must be within two denorm_min of zero.
        const double ulp = rounded == 0
            ? std::numeric_limits<double>::denorm_min()
            : std::nextafter(std::fabs(rounded), HUGE_VAL) - std::fabs(rounded);
        const double err = static_cast<double>(std::abs(got[i] - want)) / ulp;
        QVERIFY2(err <= 2,
                 qPrintable(QString("x = %1: %2, %3 ulp")
                                .arg(x[i], 0, 'g', 17)
                                .arg(got[i], 0, 'g', 17)
                                .arg(err)));
    }
    // NaN is checked on its own because NaN never compares equal, even to itself.
    QVERIFY(std::isnan(processor.dB({qQNaN()}).at(0)));
}

// The portable build is skipped because it would only compare with itself. 28672 + 5 and 255 end
// part way through a vector and a block.
void FftTest::wideBuildsMatchPortableBitForBit_data()
{
    QTest::addColumn<kernels::Path>("path");
    QTest::addColumn<int>("n");
    for (const auto& p : paths) {
        if (p.second == kernels::Path::Portable)
            continue;
        // A whole transform, and lengths that end inside a vector and a block.
        for (int n : {7168, 28672 + 5, 255, 3})
            QTest::addRow("%s %d", p.first, n) << p.second << n;
    }
}

void FftTest::wideBuildsMatchPortableBitForBit()
{
    // A capture must give the same levels on every machine: each wide build
    // of the loops gives exactly the portable build's bits.
    QFETCH(kernels::Path, path);
    QFETCH(int, n);
    if (!kernels::selectPath(path))
        QSKIP("this CPU or compiler has no such build of the loops");
    const std::vector<double> re = randomDoubles(n, 1u + n);
    const std::vector<double> im = randomDoubles(n, 2u + n);
    // A spectrum as the transform leaves it: moderate values, as float.
    std::vector<double> interleaved(static_cast<size_t>(2 * n));
    // The generator is seeded with n. The top 53 bits divided by 2^53 give [0, 1), which is then
    // mapped to [-1000, 1000).
    std::mt19937_64 bits(n);
    for (double& v : interleaved)
        v = double(bits() >> 11) / 9007199254740992.0 * 2e3 - 1e3;
    const double scale = 1.0 / 7168;

    struct Results {
        std::vector<double> mag, levels, narrowed, splitRe, splitIm;
        std::vector<double> levelsTwice, shifted, offsetNarrowed, fusedMag;
    };
    // Runs every loop on the same inputs under whichever build is currently selected. It is called
    // first on the wide build, then again after switching to Portable, so the order of the two
    // calls matters; cleanup later restores the start-up path.
    const auto runAll = [&] {
        Results r;
        r.mag.resize(re.size());
        kernels::magnitudes(re.data(), im.data(), r.mag.data(), n);
        r.levels.resize(re.size());
        kernels::decibels(re.data(), r.levels.data(), n);
        r.narrowed.resize(interleaved.size());
        // narrowToComplex writes two doubles per input element, so its output is sized like the
        // interleaved buffer, 2n.
        kernels::narrowToComplex(re.data(), r.narrowed.data(), n);
        r.splitRe.resize(re.size());
        r.splitIm.resize(re.size());
        kernels::narrowScaledSplit(interleaved.data(), scale, r.splitRe.data(), r.splitIm.data(),
                                   n);
        r.levelsTwice.resize(re.size());
        r.shifted.resize(re.size());
        kernels::decibelsShifted(re.data(), r.levelsTwice.data(), 3.0, r.shifted.data(), n);
        r.offsetNarrowed.resize(re.size());
        kernels::narrowOffset(re.data(), 0.3, r.offsetNarrowed.data(), n);
        r.fusedMag.resize(re.size());
        kernels::narrowedMagnitudes(interleaved.data(), scale, r.fusedMag.data(), n);
        return r;
    };
    const Results wide = runAll();
    QVERIFY(kernels::selectPath(kernels::Path::Portable));
    const Results portable = runAll();

    QCOMPARE(firstDifference(wide.mag, portable.mag), -1);
    QCOMPARE(firstDifference(wide.levels, portable.levels), -1);
    QCOMPARE(firstDifference(wide.narrowed, portable.narrowed), -1);
    QCOMPARE(firstDifference(wide.splitRe, portable.splitRe), -1);
    QCOMPARE(firstDifference(wide.splitIm, portable.splitIm), -1);
    QCOMPARE(firstDifference(wide.levelsTwice, portable.levelsTwice), -1);
    QCOMPARE(firstDifference(wide.shifted, portable.shifted), -1);
    QCOMPARE(firstDifference(wide.offsetNarrowed, portable.offsetNarrowed), -1);
    QCOMPARE(firstDifference(wide.fusedMag, portable.fusedMag), -1);
    // The data reached every kind of level: no power, normal and overflowing squares.
    if (n < 1000)
        return;
    QVERIFY(std::count(portable.levels.begin(), portable.levels.end(),
                       -std::numeric_limits<double>::infinity())
            > 0);
    QVERIFY(std::count(portable.levels.begin(), portable.levels.end(),
                       std::numeric_limits<double>::infinity())
            > 0);
}

void FftTest::fusedLoopsMatchSeparateOnes_data()
{
    QTest::addColumn<kernels::Path>("path");
    QTest::addColumn<int>("n");
    for (const auto& p : paths) {
        // 14336 is a full size; 3, 255 and 257 end inside a vector or a block.
        for (int n : {14336, 3, 255, 257})
            QTest::addRow("%s %d", p.first, n) << p.second << n;
    }
}

void FftTest::fusedLoopsMatchSeparateOnes()
{
    // The one-pass loops of the beat spectrum give exactly what the
    // separate steps give: the levels with their raised copy, the narrowed
    // offset input, and the narrowed magnitudes of a transform's output
    // (including the special values, which the careful way handles).
    SELECT_PATH();
    QFETCH(int, n);
    const std::vector<double> x = randomDoubles(n, 3u + n);
    std::vector<double> interleaved = randomDoubles(2 * n, 4u + n);
    const double scale = 1.0 / 28672;

    // decibelsShifted writes each level and the level plus the offset in one pass. The check
    // compares it with decibels alone, then with 3.0 added element by element.
    std::vector<double> levels(x.size()), shifted(x.size()), separate(x.size());
    kernels::decibels(x.data(), separate.data(), n);
    kernels::decibelsShifted(x.data(), levels.data(), 3.0, shifted.data(), n);
    QCOMPARE(firstDifference(levels, separate), -1);
    for (double& v : separate)
        v += 3.0;
    QCOMPARE(firstDifference(shifted, separate), -1);
    // In place, as the beat spectrum runs it.
    std::vector<double> inPlace = x;
    // The input and level output alias here. The result must still equal the out-of-place levels,
    // so each element has to be read before it is written.
    kernels::decibelsShifted(inPlace.data(), inPlace.data(), 3.0, shifted.data(), n);
    QCOMPARE(firstDifference(inPlace, levels), -1);

    std::vector<double> narrowed(x.size()), expected(x.size());
    kernels::narrowOffset(x.data(), 0.125, narrowed.data(), n);
    for (int i = 0; i < n; ++i)
        expected[i] = static_cast<float>(x[i] - 0.125);
    QCOMPARE(firstDifference(narrowed, expected), -1);

    std::vector<double> re(x.size()), im(x.size()), fused(x.size());
    // Runs split-then-magnitude as two separate loops. The fused loop must match it on random
    // doubles that include infinities and NaN.
    kernels::narrowScaledSplit(interleaved.data(), scale, re.data(), im.data(), n);
    kernels::magnitudes(re.data(), im.data(), expected.data(), n);
    kernels::narrowedMagnitudes(interleaved.data(), scale, fused.data(), n);
    QCOMPARE(firstDifference(fused, expected), -1);
}

// Every row must be refused: no samples, n above L, bins above L / 2 + 1 (L = 7 allows 4, so 5 is
// too many), negative bins, L = 1, and L above the largest size.
void FftTest::paddedRealRefusesWhatItCannotDo_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("L");
    QTest::addColumn<int>("bins");
    QTest::addRow("no samples") << 0 << 7 << 3;
    QTest::addRow("more samples than the length") << 8 << 7 << 3;
    QTest::addRow("more bins than the length has") << 1 << 7 << 5;
    QTest::addRow("negative bins") << 1 << 7 << -1;
    QTest::addRow("length one") << 1 << 1 << 1;
    QTest::addRow("above the largest size") << 4 << kFftMaxSize + 2 << 3;
}

void FftTest::paddedRealRefusesWhatItCannotDo()
{
    QFETCH(int, n);
    QFETCH(int, L);
    QFETCH(int, bins);
    // out starts at 42, so any write during a refused call would show in the comparison, as would
    // any printing.
    const std::vector<double> x(8, 0.5);
    std::vector<double> out(8, 42.0);
    StdoutCapture captured;
    QVERIFY(!fft_padded_real_magnitudes(x.data(), n, 0.0, L, out.data(), bins));
    QCOMPARE(out, std::vector<double>(8, 42.0));
    QCOMPARE(captured.text(), QByteArray());
}

// Two rows pad to seven times n, one has n equal to L, and one pads a single sample.
void FftTest::paddedRealMatchesElementRoute_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("L");
    QTest::addRow("padded seven times") << 64 << 448;
    QTest::addRow("odd length") << 5 << 35;
    QTest::addRow("no padding") << 16 << 16;
    QTest::addRow("one sample") << 1 << 7;
}

void FftTest::paddedRealMatchesElementRoute()
{
    // Every bin the real transform has (0 .. L/2), against the complex
    // element route over the same narrowed, offset, padded input: equal up
    // to the rounding of two ways of transforming, in the magnitude's last
    // single-precision place.
    QFETCH(int, n);
    QFETCH(int, L);
    TestSignal signal(9u + n);
    std::vector<double> x;
    // Zero-filled to L: the complex route transforms the same zero-padded input that the real
    // route pads internally.
    std::vector<ComplexSample> elements(static_cast<size_t>(L), ComplexSample{0, 0, 0});
    const double offset = 0.0625;
    for (int i = 0; i < n; ++i) {
        x.push_back(signal.next() + 1e-9 * i);
        // The offset is taken off in double before narrowing to float, the same order narrowOffset
        // uses.
        elements[i].re = static_cast<float>(x.back() - offset);
    }
    fft_forward(elements.data(), L);

    // A real transform of length L has bins 0 to L / 2, so L = 35 gives 18. out has one extra slot
    // preset to -1 to catch a write past the bins asked for.
    const int bins = L / 2 + 1;
    std::vector<double> out(static_cast<size_t>(bins) + 1, -1.0);
    QVERIFY(fft_padded_real_magnitudes(x.data(), n, offset, L, out.data(), bins));
    QCOMPARE(out[bins], -1.0); // nothing past the bins asked for
    for (int k = 0; k < bins; ++k) {
        const double re = elements[k].re, im = elements[k].im;
        const double want = std::sqrt(re * re + im * im);
        // The relative part allows rounding in the last float place; the 1e-12 absolute part
        // covers bins whose magnitude is near zero.
        QVERIFY2(
            std::abs(out[k] - want) <= 3e-7 * want + 1e-12,
            qPrintable(
                QString("bin %1: %2 vs %3").arg(k).arg(out[k], 0, 'g', 9).arg(want, 0, 'g', 9)));
    }
}

void FftTest::chainLeavesCallerVectorsAlone()
{
    // The operations may reuse vectors handed over to them, never ones the
    // caller still holds.
    ADCdataProcessing processor;
    const QVector<double> samples{1, 2, 3, 4};
    const Spectrum spectrum = processor.FFT_data(samples);
    // Copies taken before each call share data with the originals. If a call reused a vector it
    // did not own, the comparisons below would show the change.
    const Spectrum kept = spectrum;
    const QVector<double> mag = processor.complex_mag(spectrum);
    QCOMPARE(spectrum, kept);
    const QVector<double> magKept = mag;
    const QVector<double> levels = processor.dB(mag);
    QCOMPARE(mag, magKept);
    QCOMPARE(samples, (QVector<double>{1, 2, 3, 4}));
    QCOMPARE(levels.size(), 4);
    // For n = 4, DC sits at index 2. Its magnitude equals the mean 2.5, so its level is 20
    // log10(2.5).
    QVERIFY(std::abs(levels[2] - 20 * std::log10(2.5)) < 1e-12); // DC: mean 2.5
}

void FftTest::operationsInvokableByName()
{
    ADCdataProcessing processor;
    Spectrum spectrum;
    // Calling by name only works if FFT_data is invokable and the pair type is registered under
    // this normalised name.
    QVERIFY(QMetaObject::invokeMethod(
        &processor, "FFT_data", Qt::DirectConnection,
        QReturnArgument<Spectrum>("QPair<QVector<double>,QVector<double> >", spectrum),
        Q_ARG(QVector<double>, (QVector<double>{2, 2}))));
    // {2, 2} has mean 2, so DC at index 1 is 2 and the other bin is 0.
    QCOMPARE(spectrum.first, (QVector<double>{0, 2}));

    QVector<double> mag;
    QVERIFY(QMetaObject::invokeMethod(
        &processor, "complex_mag", Qt::DirectConnection, Q_RETURN_ARG(QVector<double>, mag),
        QArgument<Spectrum>("QPair<QVector<double>,QVector<double> >",
                            qMakePair(QVector<double>{3}, QVector<double>{4}))));
    // A single 3 + 4i bin has magnitude 5.
    QCOMPARE(mag, QVector<double>{5});

    QVector<double> levels;
    QVERIFY(QMetaObject::invokeMethod(&processor, "dB", Qt::DirectConnection,
                                      Q_RETURN_ARG(QVector<double>, levels),
                                      Q_ARG(QVector<double>, QVector<double>{10})));
    // 10 gives 20 log10(10) = 20.
    QCOMPARE(levels, QVector<double>{20});

    // The list and vector types must also be known by name to the meta-type system.
    QVERIFY(QMetaType::type("QList<QVector<double> >") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("QVector<double>") != QMetaType::UnknownType);
}

void FftTest::dumpFormat()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath("dump.txt");
    const ComplexSample data[] = {
        {1.5f, -0.25f, 9}, {0.1f, 1e-7f, 9}, {123456789.0f, -2.0f, 9}, {0, 0, 9}};
    // The dump logs the file name with qDebug. ignoreMessage registers that expectation, and the
    // test fails if the message is missing.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(name));
    // Only the first three elements are written, as "re,im" per line. The 1.23457e+08 row shows
    // six significant digits, and spare is never written.
    dump_complex_array(data, 3, name);
    QCOMPARE(fileLines(name), (QStringList{"1.5,-0.25", "0.1,1e-07", "1.23457e+08,-2"}));

    // An existing file is replaced.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(name));
    dump_complex_array(data + 3, 1, name);
    QCOMPARE(fileLines(name), QStringList{"0,0"});
}

void FftTest::dumpLongArrayKeepsEveryElement()
{
    QTemporaryDir dir;
    const QString name = dir.filePath("long.txt");
    const int count = 70000; // more than a 16-bit count holds
    std::vector<ComplexSample> data(count, ComplexSample{1, 2, 0});
    QTest::ignoreMessage(QtDebugMsg, qPrintable(name));
    dump_complex_array(data.data(), count, name);
    // Each element must produce exactly one line.
    QCOMPARE(fileLines(name).size(), count);
}

void FftTest::dumpUnopenableFileSkipped()
{
    QTemporaryDir dir;
    // The parent folders do not exist. The name is still logged, and the call must return without
    // creating the file.
    const QString name = dir.filePath("no/such/folder/dump.txt");
    const ComplexSample data[] = {{1, 2, 0}};
    QTest::ignoreMessage(QtDebugMsg, qPrintable(name));
    dump_complex_array(data, 1, name);
    QVERIFY(!QFile::exists(name));
}

// matched_filter_core logs the transform size and then each dump file name. All of these must be
// registered before the call, and any that never arrive fail the test.
void FftTest::expectDumpLogs(int fftSize)
{
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QString("FFTSize: %1").arg(fftSize)));
    for (const char* name : {"RX.txt", "CAL.txt", "RX_fft.txt", "CAL_fft.txt", "Z_beforeIFFT.txt",
                             "Z_afterIFFT.txt", "Z_AfterReOrder.txt"})
        QTest::ignoreMessage(QtDebugMsg, name);
}

void FftTest::matchedFilterMatchesReference_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("refLength");
    // The middle row pads a 5-sample reference with zeros up to n.
    QTest::addRow("n 8") << 8 << 8;
    QTest::addRow("n 13, shorter reference") << 13 << 5;
    QTest::addRow("n 32") << 32 << 32;
}

void FftTest::matchedFilterMatchesReference()
{
    QFETCH(int, n);
    QFETCH(int, refLength);
    // M is the padded transform length and H is half of it, the length of the inverse transform.
    const int M = 4 * n;
    const int H = M / 2;

    // One generator is used: rx takes the first n draws and ref the next refLength.
    TestSignal signal(7u);
    std::vector<float> rx(n), ref(n, 0.0f);
    for (float& v : rx)
        v = signal.next();
    for (int i = 0; i < refLength; ++i)
        ref[i] = signal.next();

    // Independent reference: padded spectra (scaled 1/M), first half of
    // rx times conj(ref), unscaled inverse transform of length H, dB power.
    std::vector<Cx> x(M), c(M);
    for (int i = 0; i < n; ++i) {
        x[i] = rx[i];
        c[i] = ref[i];
    }
    const std::vector<Cx> X = directDft(x, -1);
    const std::vector<Cx> C = directDft(c, -1);
    std::vector<Cx> Z(H);
    for (int k = 0; k < H; ++k)
        Z[k] = (X[k] / static_cast<long double>(M)) * std::conj(C[k] / static_cast<long double>(M));
    const std::vector<Cx> z = directDft(Z, 1);
    // Peak power sets the floor below which single precision cannot resolve a bin's level.
    long double peak = 0;
    for (const Cx& v : z)
        peak = std::max(peak, std::norm(v));

    QTemporaryDir dir;
    // The dump files land in the current directory, so the test moves into a temporary one and
    // reads every file before moving back.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // The sentinels 777 and 888 show what the call leaves alone: every im stays 888, and re stays
    // 777 from index n - 1 on.
    std::vector<ComplexSample> out(n, ComplexSample{777, 888, 0});
    expectDumpLogs(M);
    matched_filter_core(rx.data(), ref.data(), n, M, out.data());
    const QStringList rxLines = fileLines("RX.txt");
    const QStringList calLines = fileLines("CAL.txt");
    const QStringList rxFft = fileLines("RX_fft.txt");
    const QStringList calFft = fileLines("CAL_fft.txt");
    const QStringList before = fileLines("Z_beforeIFFT.txt");
    const QStringList after = fileLines("Z_afterIFFT.txt");
    const QStringList reordered = fileLines("Z_AfterReOrder.txt");
    QDir::setCurrent(previous);

    QCOMPARE(rxLines.size(), M);
    QCOMPARE(calLines.size(), M);
    QCOMPARE(rxFft.size(), M);
    QCOMPARE(calFft.size(), M);
    QCOMPARE(before.size(), H);
    QCOMPARE(after.size(), H);
    // The reordered dump must equal the after-inverse dump line for line.
    QCOMPARE(reordered, after);
    // RX.txt starts with rx[0] and a zero imaginary part and ends in padding. CAL.txt holds
    // padding from refLength onwards.
    QCOMPARE(rxLines.first(), QString("%1,0").arg(double(rx[0])));
    QCOMPARE(rxLines.last(), QString("0,0"));
    QCOMPARE(calLines.at(refLength), QString("0,0"));

    // n - 1 values are written, the rest of out is left alone.
    for (int k = 0; k < n - 1; ++k) {
        QCOMPARE(out[k].im, 888.0f);
        const long double p = std::norm(z[k]);
        if (p < peak * 1e-6L)
            continue; // too close to zero for single precision to resolve
        // Allows 1e-3 dB between the single-precision filter and the long-double reference level.
        QVERIFY2(std::abs(out[k].re - 10.0 * std::log10(double(p))) < 1e-3,
                 qPrintable(QString("bin %1: %2").arg(k).arg(out[k].re)));
    }
    QCOMPARE(out[n - 1].re, 777.0f);
}

void FftTest::matchedFilterZeroPowerIsMinus60dB()
{
    const int n = 6;
    // rx is all zero, so every product and every power is zero.
    std::vector<float> rx(n, 0.0f), ref(n, 1.0f);
    std::vector<ComplexSample> out(n, ComplexSample{0, 0, 0});
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    expectDumpLogs(4 * n);
    matched_filter_core(rx.data(), ref.data(), n, 4 * n, out.data());
    QDir::setCurrent(previous);
    // Zero power is reported as -60 dB, not -inf. The last element is not written and keeps its
    // initial 0.
    for (int k = 0; k < n - 1; ++k)
        QCOMPARE(out[k].re, -60.0f);
    QCOMPARE(out[n - 1].re, 0.0f);
}

void FftTest::matchedFilterInputLongerThanTransform()
{
    // More samples than the transform holds: only the first fftSize are used.
    const int n = 40;
    const int M = 16;
    // n is 40 and M is 16, so out needs only M slots.
    std::vector<float> rx(n, 1.0f), ref(n, 1.0f);
    std::vector<ComplexSample> out(M, ComplexSample{0, 0, 0});
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    expectDumpLogs(M);
    matched_filter_core(rx.data(), ref.data(), n, M, out.data());
    const int lines = fileLines("RX.txt").size();
    QDir::setCurrent(previous);
    // RX.txt has exactly M lines, which shows that only the first M samples were copied into the
    // transform.
    QCOMPARE(lines, M);
}

QTEST_GUILESS_MAIN(FftTest)
#include "test_fft.moc"
