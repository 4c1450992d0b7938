#include "dftreference.h"
#include "dsp/adcdataprocessing.h"
#include "dsp/beatspectrum.h"
#include "dsp/fftengine.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

QVector<double> tone(int n, double frequency, double sampleRate, double amplitude = 1.0,
                     double offset = 0.0)
{
    QVector<double> w(n);
    for (int i = 0; i < n; ++i)
        w[i] = offset + amplitude * std::sin(2 * M_PI * frequency * i / sampleRate + 0.3);
    return w;
}

// The signals the level comparisons run over, by name.
QVector<double> testSignal(const QString& kind, int n)
{
    QVector<double> w(n);
    TestSignal noise(7u + n);
    for (int i = 0; i < n; ++i) {
        if (kind == QLatin1String("tone"))
            w[i] = 1.3 + 0.8 * std::sin(2 * M_PI * 1234.5 * i / 20000.0 + 0.3);
        else if (kind == QLatin1String("noise"))
            w[i] = 0.01 * noise.next() - 0.2;
        else if (kind == QLatin1String("exact DC"))
            w[i] = 0.5; // its mean is exact: nothing is left after removing it
        else if (kind == QLatin1String("inexact DC"))
            w[i] = 0.7; // its mean is not: a tiny constant is left
        else
            w[i] = 0.0;
    }
    return w;
}

// The beat spectrum levels and shown levels computed the long way, through
// the complex spectrum operations: pad, FFT_data, complex_mag, dB, the upper
// half, then +3 dB with bin 0 showing bin 1.
struct ComplexPathLevels {
    QVector<double> levels, shown;
};
ComplexPathLevels complexPath(ADCdataProcessing& processor, const QVector<double>& w)
{
    const int n = w.size();
    double sum = 0.0;
    for (double v : w)
        sum += v;
    const double mean = sum / n;
    QVector<double> t(7 * n, 0.0);
    for (int i = 0; i < n; ++i)
        t[i] = w[i] - mean;
    const QVector<double> p = processor.dB(processor.complex_mag(processor.FFT_data(t)));
    const int h = t.size() / 2;
    ComplexPathLevels r;
    r.levels = p.mid(h, h);
    r.shown = r.levels;
    for (double& v : r.shown)
        v += 3.0;
    if (h > 1)
        r.shown[0] = r.shown[1];
    return r;
}

// Levels agree within 1e-5 dB wherever they stand clear of the transforms'
// rounding (within 120 dB of the peak); below that both must be down there
// too (exact nulls may come out as minus infinity on one side only). With
// no power at all (every wanted level minus infinity) every level must be
// minus infinity. Returns an empty text when they agree, else what differs.
QString compareLevels(const QVector<double>& got, const QVector<double>& want)
{
    if (got.size() != want.size())
        return QStringLiteral("%1 levels instead of %2").arg(got.size()).arg(want.size());
    double peak = -std::numeric_limits<double>::infinity();
    for (double v : want)
        peak = std::max(peak, v);
    for (int k = 0; k < got.size(); ++k) {
        const bool agree = std::isinf(peak) ? got[k] == peak
            : want[k] > peak - 120          ? std::abs(got[k] - want[k]) <= 1e-5
                                            : got[k] < peak - 100;
        if (!agree)
            return QStringLiteral("bin %1: %2 vs %3")
                .arg(k)
                .arg(got[k], 0, 'g', 17)
                .arg(want[k], 0, 'g', 17);
    }
    return QString();
}

int peakBin(const QVector<double>& levels)
{
    // Bin 0 is empty after mean removal; start at 1.
    int best = 1;
    for (int k = 2; k < levels.size(); ++k) {
        if (levels[k] > levels[best])
            best = k;
    }
    return best;
}

} // namespace

class BeatSpectrumTest : public QObject {
    Q_OBJECT
private slots:
    void toneFallsInNearestBin_data();
    void toneFallsInNearestBin();
    void levelsMatchDirectDft_data();
    void levelsMatchDirectDft();
    void levelsMatchComplexPath_data();
    void levelsMatchComplexPath();
    void levelsMatchDirectDftClosely_data();
    void levelsMatchDirectDftClosely();
    void paddingStaysClearAcrossLengths();
    void kitSampleCountGeometry();
    void displayedPowerAddsThreeAndHidesDc();
    void unusableInput_data();
    void unusableInput();
    void largestSampleCount();
    void earlierResultsStayIntact();

    void rangeOfKnownBeat_data();
    void rangeOfKnownBeat();
    void rangeNeedsSweep_data();
    void rangeNeedsSweep();
    void velocityOfKnownShift();
    void velocityNeedsCarrier();
    void axesFollowEverySetting();

private:
    // The spectrum object the pages hand over.
    ADCdataProcessing processor;
};

void BeatSpectrumTest::toneFallsInNearestBin_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("sampleRate");
    QTest::addColumn<double>("frequency");
    QTest::addRow("1024 at 20 kHz") << 1024 << 20000.0 << 1234.5;
    QTest::addRow("4096 at 20 kHz, near Nyquist") << 4096 << 20000.0 << 9876.0;
    QTest::addRow("1024 at the 1.1.0 firmware rate") << 1024 << 1.0 / 4.505e-5 << 3000.0;
    QTest::addRow("odd count") << 999 << 20000.0 << 250.0;
    QTest::addRow("with a DC offset") << 512 << 20000.0 << 5000.0;
}

void BeatSpectrumTest::toneFallsInNearestBin()
{
    QFETCH(int, n);
    QFETCH(double, sampleRate);
    QFETCH(double, frequency);
    const BeatSpectrum s =
        beatSpectrum(processor, tone(n, frequency, sampleRate, 0.5, 1.2), sampleRate);
    QVERIFY2(s.ok, qPrintable(s.error));
    const int expected = int(std::lround(frequency * 7 * n / sampleRate));
    QCOMPARE(peakBin(s.levels), expected);
    QVERIFY(std::abs(frequencyAxis(s).at(expected) - frequency) <= s.frequencyStep / 2);
}

void BeatSpectrumTest::levelsMatchDirectDft_data()
{
    QTest::addColumn<int>("n");
    for (int n : {1, 2, 5, 16, 37})
        QTest::addRow("%d", n) << n;
}

void BeatSpectrumTest::levelsMatchDirectDft()
{
    QFETCH(int, n);
    TestSignal signal(31u + n);
    QVector<double> w;
    for (int i = 0; i < n; ++i)
        w << 2.5 * signal.next();

    // Reference: mean removed, 7x zero padding, |X|/L in dB, bins 0 .. L/2-1.
    long double mean = 0;
    for (double v : w)
        mean += v;
    mean /= n;
    const int L = 7 * n;
    std::vector<Cx> x(L);
    for (int i = 0; i < n; ++i)
        x[i] = w[i] - mean;
    const std::vector<Cx> X = directDft(x, -1);

    const BeatSpectrum s = beatSpectrum(processor, w, 20000.0);
    QVERIFY2(s.ok, qPrintable(s.error));
    QCOMPARE(s.transformLength, L);
    QCOMPARE(s.levels.size(), L / 2);
    for (int k = 1; k < L / 2; ++k) {
        const double want = 20 * std::log10(double(std::abs(X[k]) / L));
        if (want < -100)
            continue; // below what single precision resolves
        QVERIFY2(std::abs(s.levels[k] - want) < 1e-3,
                 qPrintable(QString("bin %1: %2 vs %3").arg(k).arg(s.levels[k]).arg(want)));
    }
}

static void signalTable()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("kind");
    for (int n : {1, 2, 3, 37, 999, 1024, 4096}) {
        for (const char* kind : {"tone", "noise", "exact DC", "inexact DC", "zeros"})
            QTest::addRow("%s, N=%d", kind, n) << n << QString::fromLatin1(kind);
    }
}

void BeatSpectrumTest::levelsMatchComplexPath_data()
{
    signalTable();
}

void BeatSpectrumTest::levelsMatchComplexPath()
{
    // The real-input transform must give the levels (and the shown levels)
    // the complex spectrum operations give.
    QFETCH(int, n);
    QFETCH(QString, kind);
    const QVector<double> w = testSignal(kind, n);
    const ComplexPathLevels want = complexPath(processor, w);
    const BeatSpectrum s = beatSpectrum(processor, w, 20000.0);
    QVERIFY2(s.ok, qPrintable(s.error));
    QString differs = compareLevels(s.levels, want.levels);
    QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("levels, ") + differs));
    differs = compareLevels(displayedPower(s), want.shown);
    QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("shown, ") + differs));

    // Nothing left after the mean removal: no power anywhere, as before.
    if (n == 1 || kind == QLatin1String("exact DC") || kind == QLatin1String("zeros")) {
        const double minusInf = -std::numeric_limits<double>::infinity();
        QCOMPARE(s.levels, QVector<double>(s.levels.size(), minusInf));
        QCOMPARE(displayedPower(s), QVector<double>(s.levels.size(), minusInf));
    }
}

void BeatSpectrumTest::levelsMatchDirectDftClosely_data()
{
    signalTable();
}

void BeatSpectrumTest::levelsMatchDirectDftClosely()
{
    // Against the definition, in long double: the mean (summed in index
    // order) removed, each value narrowed to float, 7N points, |X[k]| / L.
    // Every bin of the short ones, a spread of bins of the long ones.
    QFETCH(int, n);
    QFETCH(QString, kind);
    const QVector<double> w = testSignal(kind, n);
    double sum = 0.0;
    for (double v : w)
        sum += v;
    const double mean = sum / n;
    std::vector<long double> t(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        t[i] = static_cast<float>(w[i] - mean);
    const int L = 7 * n;
    const int h = L / 2;
    const int step = h > 600 ? 37 : 1;

    QVector<double> want, got;
    const BeatSpectrum s = beatSpectrum(processor, w, 20000.0);
    QVERIFY2(s.ok, qPrintable(s.error));
    QCOMPARE(s.levels.size(), h);
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int k = 0; k < h; k += step) {
        long double re = 0, im = 0;
        for (int j = 0; j < n; ++j) {
            const long double angle = -2 * pi * static_cast<long double>((qint64(j) * k) % L) / L;
            re += t[j] * std::cos(angle);
            im += t[j] * std::sin(angle);
        }
        want << static_cast<double>(20 * std::log10(std::sqrt(re * re + im * im) / L));
        got << s.levels[k];
    }
    const QString differs = compareLevels(got, want);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void BeatSpectrumTest::paddingStaysClearAcrossLengths()
{
    // The real transform's input keeps its zeros from frame to frame: a
    // shorter frame after a longer one, and transforms of other sizes in
    // between, must not leave anything of the earlier samples behind.
    int round = 0;
    for (int n : {4096, 1024, 1, 37, 4096, 999, 1000, 2}) {
        const QVector<double> w = testSignal(QStringLiteral("noise"), n);
        const BeatSpectrum s = beatSpectrum(processor, w, 20000.0);
        QVERIFY2(s.ok, qPrintable(s.error));
        const QString differs = compareLevels(s.levels, complexPath(processor, w).levels);
        QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("N=%1: ").arg(n) + differs));
        // Another size through the element route between frames.
        processor.FFT_data(testSignal(QStringLiteral("tone"), 64 + round++));
    }
}

void BeatSpectrumTest::kitSampleCountGeometry()
{
    const BeatSpectrum s = beatSpectrum(processor, tone(1024, 1000, 20000), 20000);
    QVERIFY(s.ok);
    QCOMPARE(s.transformLength, 7168);
    QCOMPARE(s.levels.size(), 3584);
    QCOMPARE(s.frequencyStep, 20000.0 / 7168);
    const QVector<double> f = frequencyAxis(s);
    QCOMPARE(f.size(), 3584);
    QCOMPARE(f.first(), 0.0);
    QVERIFY(std::abs(f[1] - 2.7901785714) < 1e-9);
    QVERIFY(std::abs(f.last() - 9997.2098214) < 1e-6);

    const BeatSpectrum one = beatSpectrum(processor, {0.3}, 20000);
    QVERIFY(one.ok);
    QCOMPARE(one.transformLength, 7);
    QCOMPARE(one.levels.size(), 3);
}

void BeatSpectrumTest::displayedPowerAddsThreeAndHidesDc()
{
    const BeatSpectrum s = beatSpectrum(processor, tone(64, 2000, 20000), 20000);
    QVERIFY(s.ok);
    const QVector<double> y = displayedPower(s);
    QCOMPARE(y.size(), s.levels.size());
    QCOMPARE(y[0], y[1]);
    for (int k = 1; k < y.size(); ++k)
        QCOMPARE(y[k], s.levels[k] + 3.0);

    // A spectrum put together by hand, without the shown levels made with
    // it, gets them worked out from its levels.
    BeatSpectrum byHand = s;
    byHand.shown.clear();
    QCOMPARE(displayedPower(byHand), y);
}

void BeatSpectrumTest::unusableInput_data()
{
    QTest::addColumn<QVector<double>>("samples");
    QTest::addColumn<double>("sampleRate");
    QTest::addColumn<QString>("error");
    QTest::addRow("no samples") << QVector<double>{} << 20000.0 << "No samples to transform";
    QTest::addRow("one too many") << QVector<double>(74899, 0.1) << 20000.0
                                  << "74899 samples are too many for the spectrum (at most 74898)";
    QTest::addRow("not a number") << QVector<double>{0.1, qQNaN(), 0.2} << 20000.0
                                  << "The samples hold values that are not finite numbers";
    QTest::addRow("infinite") << QVector<double>{0.1, qInf()} << 20000.0
                              << "The samples hold values that are not finite numbers";
    QTest::addRow("zero rate") << QVector<double>{0.1, 0.2} << 0.0
                               << "Sample rate 0 Hz is not usable";
}

void BeatSpectrumTest::unusableInput()
{
    QFETCH(QVector<double>, samples);
    QFETCH(double, sampleRate);
    QFETCH(QString, error);
    const BeatSpectrum s = beatSpectrum(processor, samples, sampleRate);
    QVERIFY(!s.ok);
    QCOMPARE(s.error, error);
    QVERIFY(s.levels.isEmpty());
    QVERIFY(frequencyAxis(s).isEmpty());
    QVERIFY(displayedPower(s).isEmpty());
}

void BeatSpectrumTest::largestSampleCount()
{
    const int n = kFftMaxSize / 7;
    const BeatSpectrum s = beatSpectrum(processor, tone(n, 4000, 20000), 20000);
    QVERIFY2(s.ok, qPrintable(s.error));
    QCOMPARE(s.transformLength, 7 * n);
    QCOMPARE(peakBin(s.levels), int(std::lround(4000.0 * 7 * n / 20000)));
}

void BeatSpectrumTest::earlierResultsStayIntact()
{
    // Storage is recycled between calls; results a caller still holds must
    // never be reused under it.
    const BeatSpectrum first = beatSpectrum(processor, tone(256, 1000, 20000), 20000);
    const std::vector<double> firstLevels(first.levels.begin(), first.levels.end());
    const QVector<double> padded = QVector<double>(7 * 256, 0.25);
    const auto spectrum = processor.FFT_data(padded);
    const std::vector<double> spectrumRe(spectrum.first.begin(), spectrum.first.end());
    for (double f : {2000.0, 3000.0, 4000.0}) {
        const BeatSpectrum other = beatSpectrum(processor, tone(256, f, 20000), 20000);
        QCOMPARE(peakBin(other.levels), int(std::lround(f * 7 * 256 / 20000)));
        processor.dB(processor.complex_mag(processor.FFT_data(tone(7 * 256, f, 20000))));
    }
    QCOMPARE(std::vector<double>(first.levels.begin(), first.levels.end()), firstLevels);
    QCOMPARE(std::vector<double>(spectrum.first.begin(), spectrum.first.end()), spectrumRe);
    QCOMPARE(peakBin(first.levels), int(std::lround(1000.0 * 7 * 256 / 20000)));
}

void BeatSpectrumTest::rangeOfKnownBeat_data()
{
    QTest::addColumn<double>("startGHz");
    QTest::addColumn<double>("stopGHz");
    QTest::addColumn<double>("rampMs");
    QTest::addColumn<double>("range"); // of a 1000 Hz beat
    QTest::addRow("24 to 24.2 GHz in 1 ms") << 24.0 << 24.2 << 1.0 << 0.75;
    QTest::addRow("24 to 24.25 GHz in 1 ms") << 24.0 << 24.25 << 1.0 << 0.6;
    QTest::addRow("slower ramp, longer range") << 24.0 << 24.2 << 4.0 << 3.0;
    QTest::addRow("downward sweep") << 24.2 << 24.0 << 1.0 << 0.75;
}

void BeatSpectrumTest::rangeOfKnownBeat()
{
    QFETCH(double, startGHz);
    QFETCH(double, stopGHz);
    QFETCH(double, rampMs);
    QFETCH(double, range);
    // 20 samples at 20 kHz: L = 140, so bin 7 sits at exactly 1000 Hz.
    const BeatSpectrum s = beatSpectrum(processor, tone(20, 1000, 20000), 20000);
    QVERIFY(s.ok);
    QString error;
    const QVector<double> x = rangeAxis(s, startGHz, stopGHz, rampMs, &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(x.size(), s.levels.size());
    QCOMPARE(x[0], 0.0);
    QVERIFY(std::abs(x[7] - range) < 1e-9 * range);
}

void BeatSpectrumTest::rangeNeedsSweep_data()
{
    QTest::addColumn<double>("startGHz");
    QTest::addColumn<double>("stopGHz");
    QTest::addColumn<double>("rampMs");
    QTest::addRow("equal frequencies") << 24.0 << 24.0 << 1.0;
    QTest::addRow("zero ramp") << 24.0 << 24.2 << 0.0;
    QTest::addRow("negative ramp") << 24.0 << 24.2 << -1.0;
    QTest::addRow("unreadable frequency") << qQNaN() << 24.2 << 1.0;
}

void BeatSpectrumTest::rangeNeedsSweep()
{
    QFETCH(double, startGHz);
    QFETCH(double, stopGHz);
    QFETCH(double, rampMs);
    const BeatSpectrum s = beatSpectrum(processor, tone(20, 1000, 20000), 20000);
    QString error;
    QVERIFY(rangeAxis(s, startGHz, stopGHz, rampMs, &error).isEmpty());
    QCOMPARE(
        error,
        QString("Range needs different start and stop frequencies and a ramp time above zero"));
}

void BeatSpectrumTest::velocityOfKnownShift()
{
    const BeatSpectrum s = beatSpectrum(processor, tone(20, 1000, 20000), 20000);
    QString error;
    const QVector<double> v = velocityAxis(s, 24.0, &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(v.size(), s.levels.size());
    // Bin 7 is 1000 Hz: the shift 2 v f0 / c of a mover at 6.25 m/s at 24 GHz.
    QVERIFY(std::abs(v[7] - 6.25) < 1e-12);
}

void BeatSpectrumTest::velocityNeedsCarrier()
{
    const BeatSpectrum s = beatSpectrum(processor, tone(20, 1000, 20000), 20000);
    for (double f0 : {0.0, -24.0, qQNaN()}) {
        QString error;
        QVERIFY(velocityAxis(s, f0, &error).isEmpty());
        QCOMPARE(error, QString("Velocity needs a start frequency above zero"));
    }
}

void BeatSpectrumTest::axesFollowEverySetting()
{
    // The axes are kept per setting: going through more settings than are
    // kept and back, every axis must still be the one of its own length,
    // rate and sweep, and an axis a caller holds must stay as it was.
    struct Setting {
        int n;
        double rate;
        double startGHz, stopGHz, rampMs;
    };
    const Setting settings[] = {
        {20, 20000, 24.0, 24.2, 1.0}, {20, 1 / 4.505e-5, 24.0, 24.2, 1.0},
        {21, 20000, 24.0, 24.2, 1.0}, {20, 20000, 24.0, 24.25, 1.0},
        {20, 20000, 24.0, 24.2, 4.0}, {1024, 20000, 24.0, 24.2, 1.0},
        {20, 20000, 24.2, 24.0, 2.0},
    };
    const BeatSpectrum first = beatSpectrum(processor, tone(20, 1000, 20000), 20000);
    const QVector<double> heldFrequencies = frequencyAxis(first);
    const QVector<double> heldRanges = rangeAxis(first, 24.0, 24.2, 1.0);
    for (int pass = 0; pass < 2; ++pass) {
        for (const Setting& set : settings) {
            const BeatSpectrum s = beatSpectrum(processor, tone(set.n, 1000, set.rate), set.rate);
            QVERIFY(s.ok);
            const int L = 7 * set.n;
            const double K = std::abs(set.stopGHz - set.startGHz) * 1e9 / (set.rampMs / 1000) * 2;
            const QVector<double> f = frequencyAxis(s);
            const QVector<double> r = rangeAxis(s, set.startGHz, set.stopGHz, set.rampMs);
            QCOMPARE(f.size(), L / 2);
            QCOMPARE(r.size(), L / 2);
            for (int k = 0; k < L / 2; k += 7) {
                const long double fk = static_cast<long double>(k) * set.rate / L;
                QVERIFY(std::abs(f[k] - fk) <= 1e-12L * set.rate);
                QVERIFY(std::abs(r[k] - fk * 3e8L / K) <= 1e-12L * (1 + fk * 3e8L / K));
            }
        }
    }
    // The velocity axis scales a frequency axis of its own, not the kept one.
    QVERIFY(!velocityAxis(first, 24.0).isEmpty());
    const QVector<double> freshFrequencies = frequencyAxis(first);
    QCOMPARE(heldFrequencies, freshFrequencies);
    QCOMPARE(freshFrequencies[7], 1000.0);
    QCOMPARE(heldRanges, rangeAxis(first, 24.0, 24.2, 1.0));
    QCOMPARE(heldRanges[7], 0.75);
}

QTEST_GUILESS_MAIN(BeatSpectrumTest)
#include "test_beatspectrum.moc"
