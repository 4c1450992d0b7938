// The range-Doppler map as CSV and as a picture, made by calling the map
// functions of qvk-rdbatch directly.

#include "rdtool/rdmap.h"

#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <qcustomplot.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

class RdMapTest : public QObject {
    Q_OBJECT
private slots:
    void dopplerOfIndex_data();
    void dopplerOfIndex();
    void csvHeaderAndRows();
    void numbersAsQtWritesThem_data();
    void numbersAsQtWritesThem();
    void numbersAsQtWritesThemAcrossTheRange();
    void rowByRowCsvIsMapCsv();
    void checkedPngIsSavePngsFile();
    void drawnMapHasTitleAxesAndColourScale_data();
    void drawnMapHasTitleAxesAndColourScale();
    void cellsAreDecibelsBelowPeak();
    void savesPngOfRequestedSize();
    void refusals();
};

// Index i of P maps to (i - P/2) / P cycles per pulse. For example, 15 of 16 gives (15 - 8) / 16 =
// 0.4375, and 0 of 15 gives (0 - 7) / 15. Zero Doppler sits at P/2, which for an odd P leaves as
// many bins on each side.
void RdMapTest::dopplerOfIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("P");
    QTest::addColumn<double>("cyclesPerPulse");
    QTest::addRow("first of 16") << 0 << 16 << -0.5;
    QTest::addRow("zero Doppler of 16") << 8 << 16 << 0.0;
    QTest::addRow("last of 16") << 15 << 16 << 0.4375;
    QTest::addRow("first of 15") << 0 << 15 << -7.0 / 15;
    QTest::addRow("zero Doppler of 15") << 7 << 15 << 0.0;
    QTest::addRow("last of 15") << 14 << 15 << 7.0 / 15;
}

void RdMapTest::dopplerOfIndex()
{
    QFETCH(int, index);
    QFETCH(int, P);
    QFETCH(double, cyclesPerPulse);
    QCOMPARE(::dopplerOfIndex(index, P), cyclesPerPulse);
}

void RdMapTest::csvHeaderAndRows()
{
    // Rows are range bins, and delay_samples is twice the bin (row 1 shows 2). Three Doppler
    // columns run from -1 to 1. Values keep six significant digits: 1.23456789 is written 1.23457
    // and 123456789 is written 1.23457e+08.
    const RangeDopplerMap map{{1.23456789, 0, 2}, {1e-7, 123456789, -0.5}};
    QCOMPARE(mapCsv(map),
             QByteArray("range_bin,delay_samples,doppler_-1,doppler_0,doppler_1\n"
                        "0,0,1.23457,0,2\n"
                        "1,2,1e-07,1.23457e+08,-0.5\n"));
}

// The cases sit where `%g`-style writing with six digits changes form. They include rounding that
// carries into a new decade (999999.5 becomes 1e+06), the switch to an exponent below 0.0001,
// exact ties in binary, denormals, the extremes, signed zero, infinities and NaN.
void RdMapTest::numbersAsQtWritesThem_data()
{
    QTest::addColumn<double>("v");
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double v;
    } cases[] = {
        {"zero", 0.0},
        {"negative zero", -0.0},
        {"one", 1.0},
        {"six digits exactly", 123456.0},
        {"rounds up to a new decade", 999999.5},
        {"just below a decade", 999999.4999},
        {"a million", 1e6},
        {"tie at the seventh digit (exact in binary)", 123456.5},
        {"tie above a million", 1234565.0},
        {"near tie below 10", 9.999995},
        {"near tie, decimal", 1.000005},
        {"smallest plain", 0.0001},
        {"largest with exponent below 1", 0.0000999999},
        {"1e-05", 1e-5},
        {"rounds to 1e-04", 0.0000999999999},
        {"many digits", 1.23456789},
        {"small many digits", 0.000123456789},
        {"exponent form", 123456789.0},
        {"1e-07", 1e-7},
        {"trailing zeros", 120000.0},
        {"one digit with exponent", 3e20},
        {"largest exact power", 1e22},
        {"beyond one scaling", 1.5e28},
        {"tiny", 3.3e-18},
        {"float denormal", 1.401298464324817e-45},
        {"double denormal", 4.9406564584124654e-324},
        {"largest", std::numeric_limits<double>::max()},
        {"negative", -2.5},
        {"infinity", inf},
        {"minus infinity", -inf},
        {"not a number", std::numeric_limits<double>::quiet_NaN()},
    };
    for (const auto& c : cases)
        QTest::newRow(c.name) << c.v;
}

void RdMapTest::numbersAsQtWritesThem()
{
    QFETCH(double, v);
    QByteArray text;
    appendNumber(&text, v);
    // The reference is Qt's own `'g'` formatting to six digits, and `appendNumber` must match it
    // byte for byte.
    QCOMPARE(text, QString::number(v, 'g', 6).toLatin1());
}

void RdMapTest::numbersAsQtWritesThemAcrossTheRange()
{
    // Magnitudes over the whole range a map can hold, values on and next to
    // rounding ties of the sixth digit, and arbitrary bit patterns.
    std::mt19937_64 random(2024);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-50, 45);
    std::uniform_int_distribution<int> sixDigits(100000, 999999);
    QByteArray text;
    int checked = 0;
    QString firstMismatch;
    auto check = [&](double v) {
        text.clear();
        appendNumber(&text, v);
        const QByteArray expected = QString::number(v, 'g', 6).toLatin1();
        if (text != expected && firstMismatch.isEmpty())
            firstMismatch = QString("%1: %2, Qt writes %3")
                                .arg(v, 0, 'g', 17)
                                .arg(QString::fromLatin1(text), QString::fromLatin1(expected));
        ++checked;
    };
    for (int i = 0; i < 150000 && firstMismatch.isEmpty(); ++i) {
        const double scale = std::pow(10.0, exponent(random));
        check(mantissa(random) * scale);
        // An integer of six digits plus 0.5 has 5 as its seventh significant digit. It is scaled
        // by 10 to the power of the exponent divided by 4, which is -12 to 11 after integer
        // division. The value and its two nearest neighbours test rounding right at the tie.
        const double tie = (sixDigits(random) + 0.5) * std::pow(10.0, exponent(random) / 4);
        check(tie);
        check(std::nextafter(tie, 0.0));
        check(std::nextafter(tie, 1e300));
        // Shifting right by one clears the sign bit. The bits then form any positive double,
        // including denormals and, with a full exponent, infinity or NaN.
        const quint64 bits = random() >> 1; // positive, any exponent
        double any;
        std::memcpy(&any, &bits, sizeof any);
        check(any);
        // Narrowing to float can turn a large double into infinity and a tiny one into zero, so
        // those paths are checked as well.
        check(static_cast<float>(any)); // the map is made of single precision values
    }
    QVERIFY2(firstMismatch.isEmpty(), qPrintable(firstMismatch));
    // Six checks per iteration. The count is reached only when the loop ran all 150000 times
    // without a mismatch.
    QCOMPARE(checked, 6 * 150000);
}

void RdMapTest::rowByRowCsvIsMapCsv()
{
    const double inf = std::numeric_limits<double>::infinity();
    // Covers rounding to a new decade, infinity, the smallest plain value, exponents both ways and
    // a negative zero, all written through the row-by-row path.
    const RangeDopplerMap map{{1.23456789, 0, 2, 1e-7, 123456789},
                              {999999.5, inf, 0.0001, 3.3e-18, 1.5e28},
                              {-0.0, 7, 8, 9, 10}};
    QByteArray csv = mapCsvHeader(5);
    for (int b = 0; b < map.size(); ++b)
        appendMapCsvRow(&csv, b, map[b].constData(), 5);
    QCOMPARE(csv, mapCsv(map));
}

void RdMapTest::checkedPngIsSavePngsFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RangeDopplerMap map;
    // A smooth peak at range bin 7, Doppler index 2, on a 30 by 9 map.
    for (int b = 0; b < 30; ++b) {
        QVector<double> row(9);
        for (int i = 0; i < 9; ++i)
            row[i] = 1.0 / (1 + (b - 7) * (b - 7) + (i - 2) * (i - 2));
        map << row;
    }
    MapPicture picture;
    picture.title = QStringLiteral("the same picture");
    QString error;
    // The one-call save and the draw-then-save path must produce the same PNG bytes. More than
    // 1000 bytes rules out an empty file.
    QVERIFY(saveMapPng(dir.filePath("savepng.png"), map, picture, &error));
    QCustomPlot plot;
    QVERIFY(drawMap(plot, map, picture, &error));
    QVERIFY2(savePlotPng(plot, dir.filePath("checked.png"), picture, &error), qPrintable(error));
    QFile a(dir.filePath("savepng.png")), b(dir.filePath("checked.png"));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray bytes = a.readAll();
    QVERIFY(bytes.size() > 1000);
    QVERIFY(bytes == b.readAll());

    // Into a folder that is not there: the system's reason.
    QVERIFY(!savePlotPng(plot, dir.filePath("no/such/folder/map.png"), picture, &error));
    // `savePlotPng` passes on the system's reason; `saveMapPng` in `refusals` reports a fixed
    // message instead.
    QVERIFY2(error.contains("No such file or directory"), qPrintable(error));
}

void RdMapTest::drawnMapHasTitleAxesAndColourScale_data()
{
    QTest::addColumn<int>("maxDelay");
    QTest::addColumn<double>("topOfAxis");
    // Three range bins: delays 0, 2 and 4 samples, each shown whole.
    QTest::addRow("every range bin") << -1 << 5.0;
    QTest::addRow("delays up to 2 samples") << 2 << 3.0;
}

void RdMapTest::drawnMapHasTitleAxesAndColourScale()
{
    QFETCH(int, maxDelay);
    QFETCH(double, topOfAxis);
    const RangeDopplerMap map{{0, 1, 0.5, 0}, {10, 0.1, 0.01, 0.001}, {0, 0, 0, 1e-4}};
    MapPicture picture;
    picture.title = QStringLiteral("Range-Doppler map: rec.dat");
    picture.dynamicRange = 40;
    picture.maxDelay = maxDelay;
    QCustomPlot plot;
    QString error;
    QVERIFY(drawMap(plot, map, picture, &error));

    auto* title = qobject_cast<QCPTextElement*>(plot.plotLayout()->element(0, 0));
    QVERIFY(title);
    QCOMPARE(title->text(), picture.title);
    QCOMPARE(plot.xAxis->label(), QString("Doppler (cycles per pulse)"));
    QCOMPARE(plot.yAxis->label(), QString("Echo delay (samples)"));
    // Four Doppler bins from -2/4 to 1/4 cycles per pulse, each a whole
    // cell of 1/4 wide.
    QCOMPARE(plot.xAxis->range().lower, -0.625);
    QCOMPARE(plot.xAxis->range().upper, 0.375);
    QCOMPARE(plot.yAxis->range().lower, -1.0);
    QCOMPARE(plot.yAxis->range().upper, topOfAxis);

    // The title takes row 0. The plot and the colour scale share row 1, with the scale in column
    // 1.
    auto* scale = qobject_cast<QCPColorScale*>(plot.plotLayout()->element(1, 1));
    QVERIFY(scale);
    QCOMPARE(scale->type(), QCPAxis::atRight);
    QCOMPARE(scale->axis()->label(), QString("Level (dB re. peak)"));
    // The colour scale runs from minus the dynamic range up to 0 dB.
    QCOMPARE(scale->dataRange(), QCPRange(-40, 0));

    QCOMPARE(plot.plottableCount(), 1);
    auto* colorMap = qobject_cast<QCPColorMap*>(plot.plottable(0));
    QVERIFY(colorMap);
    QCOMPARE(colorMap->colorScale(), scale);
    QVERIFY(colorMap->gradient() == QCPColorGradient(QCPColorGradient::gpJet));
    // Keys are Doppler bins (4) and values are range bins (3). The value range covers delays 0 to
    // 4, the centres of the first and last bins.
    QCOMPARE(colorMap->data()->keySize(), 4);
    QCOMPARE(colorMap->data()->valueSize(), 3);
    QCOMPARE(colorMap->data()->keyRange(), QCPRange(-0.5, 0.25));
    QCOMPARE(colorMap->data()->valueRange(), QCPRange(0, 4));
}

void RdMapTest::cellsAreDecibelsBelowPeak()
{
    // Peak 10; 20*log10(v / 10), floored at -40 dB; nothing positive or
    // finite is the floor too.
    const double inf = std::numeric_limits<double>::infinity();
    // The peak is 10. The infinity is not taken as the peak, since the cell holding 10 reads 0 dB.
    // Worked values: 1 gives -20, 0.5 gives 20*log10(0.05) = -26.02, and 0.1 lands on the -40
    // floor. The values -3, 0 and infinity are all set to the floor.
    const RangeDopplerMap map{{0, 1, 0.5, -3}, {10, 0.1, 0.01, 0.001}, {inf, 0, 0, 1e-4}};
    MapPicture picture;
    picture.dynamicRange = 40;
    QCustomPlot plot;
    QString error;
    QVERIFY(drawMap(plot, map, picture, &error));
    auto* colorMap = qobject_cast<QCPColorMap*>(plot.plottable(0));
    QVERIFY(colorMap);
    const QVector<QVector<double>> expected{
        {-40, -20, -26.020599913279625, -40}, {0, -40, -40, -40}, {-40, -40, -40, -40}};
    for (int b = 0; b < 3; ++b)
        for (int i = 0; i < 4; ++i)
            QVERIFY2(qAbs(colorMap->data()->cell(i, b) - expected[b][i]) < 1e-9,
                     qPrintable(QString("range bin %1, Doppler index %2: %3")
                                    .arg(b)
                                    .arg(i)
                                    .arg(colorMap->data()->cell(i, b))));
}

void RdMapTest::savesPngOfRequestedSize()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RangeDopplerMap map;
    for (int b = 0; b < 20; ++b) {
        QVector<double> row(8);
        for (int i = 0; i < 8; ++i)
            row[i] = 1.0 / (1 + (b - 5) * (b - 5) + (i - 6) * (i - 6));
        map << row;
    }
    MapPicture picture;
    picture.title = QStringLiteral("test map");
    picture.width = 640;
    picture.height = 480;
    QString error;
    const QString file = dir.filePath("map.png");
    QVERIFY2(saveMapPng(file, map, picture, &error), qPrintable(error));
    const QImage image(file);
    QCOMPARE(image.size(), QSize(640, 480));
    QSet<QRgb> colours;
    // Every fourth pixel in each direction is sampled. More than 20 distinct colours shows a
    // colour map was drawn.
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    QVERIFY2(colours.size() > 20, "a colour map, not a blank picture");
}

void RdMapTest::refusals()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    QCustomPlot plot;
    QVERIFY(!drawMap(plot, RangeDopplerMap{}, MapPicture(), &error));
    QCOMPARE(error, QString("the map is empty"));
    error.clear();
    // A map whose only row is empty counts as empty too, and nothing is written for it.
    QVERIFY(!saveMapPng(dir.filePath("empty.png"), RangeDopplerMap{QVector<double>{}}, MapPicture(),
                        &error));
    QCOMPARE(error, QString("the map is empty"));
    QVERIFY(!QFile::exists(dir.filePath("empty.png")));
    error.clear();
    // Unlike `savePlotPng`, `saveMapPng` reports a fixed message when the folder is missing.
    QVERIFY(!saveMapPng(dir.filePath("no/such/folder/map.png"), RangeDopplerMap{{1, 2}},
                        MapPicture(), &error));
    QCOMPARE(error, QString("cannot write the PNG file"));
}

QTEST_MAIN(RdMapTest)
#include "test_rdmap.moc"
