// The engine's buffers and plan cache live for the whole process, so these
// cases run in their own executable and in the declared order.

#include "dsp/adcdataprocessing.h"
#include "dsp/beatspectrum.h"
#include "dsp/fftengine.h"
#include "stdoutcapture.h"

#include <QProcess>
#include <QtTest>

#include <cmath>
#include <vector>

namespace {

// Transforms a unit impulse at index 1 and checks bin 1 against
// exp(-2*pi*i/n) / n; false when the data came back untransformed.
bool impulseTransforms(int n)
{
    std::vector<ComplexSample> data(static_cast<size_t>(n), ComplexSample{0, 0, 0});
    data[1].re = 1.0f;
    fft_forward(data.data(), n);
    const double angle = -2 * M_PI / n;
    return std::abs(data[1].re - std::cos(angle) / n) < 1e-6
        && std::abs(data[1].im - std::sin(angle) / n) < 1e-6;
}

} // namespace

class FftCacheTest : public QObject {
    Q_OBJECT
private slots:
    void bufferFailureEndsProcess_data();
    void bufferFailureEndsProcess();
    void spectrumBufferFailureIsReported();
    void servesSixtyFourSizesThenRefuses();
    void refusedSizeGivesNoBeatSpectrum();
    void fftDataAtARefusedSizeIsUntransformed();

private:
    // The spectrum object the pages hand over.
    ADCdataProcessing processor;
};

void FftCacheTest::bufferFailureEndsProcess_data()
{
    QTest::addColumn<int>("headroomMiB");
    QTest::addColumn<QByteArray>("message");
    QTest::addRow("input buffer")
        << 2 << QByteArray("A_fft: failed to fftw_malloc in with max FFT size=524288\n");
    QTest::addRow("output buffer")
        << 12 << QByteArray("A_fft: failed to fftw_malloc out with max FFT size=524288\n");
}

void FftCacheTest::bufferFailureEndsProcess()
{
#ifdef KC_FFT_ALLOC_PROBE
    QFETCH(int, headroomMiB);
    QFETCH(QByteArray, message);
    // A fresh process whose address space is capped just above what it uses
    // cannot get the 8 MiB buffers; it must report and exit with code 1.
    QProcess probe;
    probe.start(QStringLiteral(KC_FFT_ALLOC_PROBE), {QString::number(headroomMiB)});
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 1);
    QCOMPARE(probe.readAllStandardOutput(), message);
#else
    QSKIP("needs an address-space cap: Linux, without AddressSanitizer");
#endif
}

void FftCacheTest::spectrumBufferFailureIsReported()
{
#ifdef KC_FFT_ALLOC_PROBE
    // The beat spectrum's own input buffer comes later than the engine's
    // two; when it cannot be had, that spectrum fails with a message and
    // the process goes on.
    QProcess probe;
    probe.start(QStringLiteral(KC_FFT_ALLOC_PROBE),
                {QStringLiteral("1"), QStringLiteral("spectrum")});
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(probe.readAllStandardOutput(),
             QByteArray("No memory for the transform of 3 samples\n"));
#else
    QSKIP("needs an address-space cap: Linux, without AddressSanitizer");
#endif
}

void FftCacheTest::servesSixtyFourSizesThenRefuses()
{
    // Sizes 2..65 fill the 64 slots, both directions sharing a slot.
    for (int n = 2; n < 2 + kFftTrackedPlans; ++n) {
        QVERIFY(fft_can_transform(n));
        QVERIFY2(impulseTransforms(n), qPrintable(QString::number(n)));
        std::vector<ComplexSample> back(static_cast<size_t>(n), ComplexSample{1, 0, 0});
        A_fft(back.data(), n, -1);
        QCOMPARE(back[0].re, float(n)); // unscaled backward transform of ones
    }

    const int refused = 7 * 100;
    QVERIFY(!fft_can_transform(refused));
    std::vector<ComplexSample> data(refused, ComplexSample{0.5f, 0.25f, 0});
    {
        StdoutCapture out;
        A_fft(data.data(), refused, 1);
        A_fft(data.data(), refused, -1);
        QCOMPARE(out.text(),
                 QByteArray("A_fft: unable to create tracked plan for FFT size 700\n"
                            "A_fft: unable to create tracked plan for FFT size 700\n"));
    }
    for (const ComplexSample& c : data) {
        QCOMPARE(c.re, 0.5f);
        QCOMPARE(c.im, 0.25f);
    }

    // The cached sizes keep working.
    for (int n : {2, 14, 33, 65}) {
        QVERIFY(fft_can_transform(n));
        QVERIFY(impulseTransforms(n));
    }
}

void FftCacheTest::refusedSizeGivesNoBeatSpectrum()
{
    // 100 samples need a size-700 transform, which no slot is left for:
    // no curve rather than the samples' own levels dressed as a spectrum.
    StdoutCapture out;
    const BeatSpectrum s = beatSpectrum(processor, QVector<double>(100, 0.5), 20000);
    QVERIFY(!s.ok);
    QCOMPARE(s.error, QString("No transform plan left for 100 samples (size 700)"));
    QVERIFY(s.levels.isEmpty());

    // 2 samples: size 14 is cached, so that count still works.
    const BeatSpectrum two = beatSpectrum(processor, {1.0, -1.0}, 20000);
    QVERIFY2(two.ok, qPrintable(two.error));
    QCOMPARE(two.levels.size(), 7);
    QCOMPARE(out.text(), QByteArray());
}

void FftCacheTest::fftDataAtARefusedSizeIsUntransformed()
{
    // A 65th size through FFT_data: the engine says so, and the caller gets
    // the samples (narrowed to float) with their halves exchanged and zero
    // imaginary parts, as the element routines would leave them.
    const int n = 701; // odd: the last element stays where it is
    QVector<double> samples(n);
    for (int i = 0; i < n; ++i)
        samples[i] = 0.1 * i + 1e-9; // not float-exact
    StdoutCapture out;
    const QPair<QVector<double>, QVector<double>> s = processor.FFT_data(samples);
    QCOMPARE(out.text(), QByteArray("A_fft: unable to create tracked plan for FFT size 701\n"));
    QCOMPARE(s.first.size(), n);
    QCOMPARE(s.second, QVector<double>(n, 0.0));
    for (int i = 0; i < n; ++i) {
        const int from = i < 350 ? i + 350 : (i < 700 ? i - 350 : i);
        QCOMPARE(s.first[i], double(float(samples[from])));
    }
}

QTEST_GUILESS_MAIN(FftCacheTest)
#include "test_fftcache.moc"
