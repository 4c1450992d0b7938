// The range-Doppler map as CSV and as a picture, made by calling the map
// functions of qvk-rdbatch directly.

#include "rdmap.h"

#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <qcustomplot.h>

#include <limits>

class RdMapTest : public QObject {
    Q_OBJECT
private slots:
    void dopplerOfIndex_data();
    void dopplerOfIndex();
    void csvHeaderAndRows();
    void drawnMapHasTitleAxesAndColourScale_data();
    void drawnMapHasTitleAxesAndColourScale();
    void cellsAreDecibelsBelowPeak();
    void savesPngOfRequestedSize();
    void refusals();
};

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
    const RangeDopplerMap map{{1.23456789, 0, 2}, {1e-7, 123456789, -0.5}};
    QCOMPARE(mapCsv(map), QByteArray("range_bin,delay_samples,doppler_-1,doppler_0,doppler_1\n"
                                     "0,0,1.23457,0,2\n"
                                     "1,2,1e-07,1.23457e+08,-0.5\n"));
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

    auto* scale = qobject_cast<QCPColorScale*>(plot.plotLayout()->element(1, 1));
    QVERIFY(scale);
    QCOMPARE(scale->type(), QCPAxis::atRight);
    QCOMPARE(scale->axis()->label(), QString("Level (dB re. peak)"));
    QCOMPARE(scale->dataRange(), QCPRange(-40, 0));

    QCOMPARE(plot.plottableCount(), 1);
    auto* colorMap = qobject_cast<QCPColorMap*>(plot.plottable(0));
    QVERIFY(colorMap);
    QCOMPARE(colorMap->colorScale(), scale);
    QVERIFY(colorMap->gradient() == QCPColorGradient(QCPColorGradient::gpJet));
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
    const RangeDopplerMap map{{0, 1, 0.5, -3}, {10, 0.1, 0.01, 0.001}, {inf, 0, 0, 1e-4}};
    MapPicture picture;
    picture.dynamicRange = 40;
    QCustomPlot plot;
    QString error;
    QVERIFY(drawMap(plot, map, picture, &error));
    auto* colorMap = qobject_cast<QCPColorMap*>(plot.plottable(0));
    QVERIFY(colorMap);
    const QVector<QVector<double> > expected{{-40, -20, -26.020599913279625, -40},
                                             {0, -40, -40, -40},
                                             {-40, -40, -40, -40}};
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
    QVERIFY(!saveMapPng(dir.filePath("empty.png"), RangeDopplerMap{QVector<double>{}}, MapPicture(), &error));
    QCOMPARE(error, QString("the map is empty"));
    QVERIFY(!QFile::exists(dir.filePath("empty.png")));
    error.clear();
    QVERIFY(!saveMapPng(dir.filePath("no/such/folder/map.png"), RangeDopplerMap{{1, 2}}, MapPicture(), &error));
    QCOMPARE(error, QString("cannot write the PNG file"));
}

QTEST_MAIN(RdMapTest)
#include "test_rdmap.moc"
