// The USB kit page's data files: Save Data and its failures, the folder
// choosers, Load Data of one or many files (natural order, clutter
// cancellation between consecutive files, bad lines, missing files) and a
// save and load round trip of a captured frame.
#include "dsp/samplefile.h"
#include "framekit.h"
#include "logcapture.h"
#include "widgets/parameterdialog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <qcustomplot.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

using namespace usbtabtest;

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QString dialogText(const Kit& kit)
{
    return kit.tab->messageDialog->findChild<QLabel*>("label")->text();
}

// The file dialogs as a user would answer them, and what they were asked.
struct Chooser {
    QStringList files;
    QString folder;
    QStringList captions;
    QList<QWidget*> parents;

    void install(const Kit& kit)
    {
        kit.tab->fileDialogs.chooseLoadFiles = [this](QWidget* parent, const QString& caption) {
            parents << parent;
            captions << caption;
            return files;
        };
        kit.tab->fileDialogs.chooseFolder = [this](QWidget* parent, const QString& caption) {
            parents << parent;
            captions << caption;
            return folder;
        };
    }
};

void click(const Kit& kit, const char* button)
{
    kit.child<QPushButton>(button)->click();
}

QVector<double> rawPlotValues(const Kit& kit)
{
    QVector<double> v;
    const auto data = kit.child<QCustomPlot>("rawPlot_wdgt")->graph(0)->data();
    for (auto it = data->constBegin(); it != data->constEnd(); ++it)
        v << it->value;
    return v;
}

QVector<double> rawMapColumn(const Kit& kit, int key)
{
    QCPColorMapData* cells = kit.tab->rawTimeMap->data();
    QVector<double> c(cells->valueSize());
    for (int v = 0; v < c.size(); ++v)
        c[v] = cells->cell(key, v);
    return c;
}

double adcVolts(int code)
{
    return code / 65535.0 * 5 - 2.5;
}

// v to 6 significant digits, by the C library.
double sixDigits(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", v);
    return std::strtod(text, nullptr);
}

} // namespace

class UsbTabFilesTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void saveWritesTheFrameOnShow();
    void saveWithoutAFrameGivesAnEmptyFile();
    void saveWritesTheSamplesNotTheWorkingVector_data();
    void saveWritesTheSamplesNotTheWorkingVector();
    void failedSaveIsShown();
    void folderChoosers_data();
    void folderChoosers();

    void loadTakesFilesInNaturalOrder();
    void loadReadsBadLines_data();
    void loadReadsBadLines();
    void loadKeepsTheFrameWhenAFileIsMissing();
    void loadRefusesWhatIsNoSampleFile_data();
    void loadRefusesWhatIsNoSampleFile();
    void saveRefusesATornFrame();
    void cancelledLoadLoadsNothing();
    void consecutiveFilesOfDifferentLengths();
    void emptyFileDrawsNothing();
    void notANumberOnTheMap();
    void roundTripOfACapturedFrame();

private:
    std::unique_ptr<QTemporaryDir> dir;
};

void UsbTabFilesTest::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
}

void UsbTabFilesTest::saveWritesTheFrameOnShow()
{
    Kit kit;
    Chooser chooser;
    chooser.folder = dir->path();
    chooser.install(kit);
    click(kit, "browse_btn");
    auto* name = kit.child<QLineEdit>("save_fileName_txt");
    name->setText("frame.txt");
    QMetaObject::invokeMethod(name, "editingFinished");

    kit.tab->samples = {-2.5, 0, 2.5};
    click(kit, "save_btn");
    QCOMPARE(contents(dir->filePath("frame.txt")), QByteArray("-2.5\n0\n2.5\n"));

    // Saving again replaces the file.
    kit.tab->samples = {adcVolts(0), adcVolts(32918), adcVolts(32767)};
    click(kit, "save_btn");
    QCOMPARE(contents(dir->filePath("frame.txt")), QByteArray("-2.5\n0.0114824\n-3.81476e-05\n"));
    QVERIFY(!kit.tab->messageDialog->isVisible());
    QVERIFY(kit.calls().isEmpty());
}

void UsbTabFilesTest::saveWithoutAFrameGivesAnEmptyFile()
{
    Kit kit;
    kit.tab->saveLocation = dir->path();
    click(kit, "save_btn");
    QCOMPARE(contents(dir->filePath("data.txt")), QByteArray(""));
}

void UsbTabFilesTest::saveWritesTheSamplesNotTheWorkingVector_data()
{
    QTest::addColumn<QByteArray>("option");
    QTest::newRow("10 Capture Average") << QByteArray("capAverage_btn");
    QTest::newRow("2 Pulse Clutter Cancellation") << QByteArray("twoPulseCancellation_btn");
}

void UsbTabFilesTest::saveWritesTheSamplesNotTheWorkingVector()
{
    // Save Data writes `samples` as Collect left them: averaged when the
    // average is on, and never the clutter-cancelled working vector.
    QFETCH(QByteArray, option);
    Kit kit;
    // Frame f holds code 1000 * (f + 1) + 7 * i at sample i.
    deliverFrames(kit, [](int f, int i) { return quint16(1000 * (f + 1) + 7 * i); });
    kit.child<QLineEdit>("numSamples_txt")->setText("40");
    kit.child<QAbstractButton>(option)->click();
    kit.tab->saveLocation = dir->path();
    click(kit, "collect_btn");
    click(kit, "collect_btn");

    QVector<double> expected(40);
    for (int i = 0; i < 40; ++i) {
        const double first = adcVolts(1000 + 7 * i);
        const double second = adcVolts(2000 + 7 * i);
        // The average of the two frames and eight zero ones; else the second frame.
        expected[i] = option == "capAverage_btn" ? (second + first) / 10 : second;
    }
    for (int i = 0; i < 40; ++i)
        QVERIFY(std::fabs(kit.tab->samples[i] - expected[i]) < 1e-12);
    if (option == "twoPulseCancellation_btn") {
        // On show is the difference of the two frames: 1000 codes.
        for (double v : rawPlotValues(kit))
            QVERIFY(std::fabs(v - 1000 * 5.0 / 65535) < 1e-12);
    }

    click(kit, "save_btn");
    const SampleFileContents saved = readSampleFile(dir->filePath("data.txt"));
    QCOMPARE(saved.samples.size(), 40);
    for (int i = 0; i < 40; ++i)
        QCOMPARE(saved.samples[i], sixDigits(expected[i]));
}

void UsbTabFilesTest::failedSaveIsShown()
{
    Kit kit;
    kit.tab->saveLocation = dir->filePath("gone");
    kit.tab->samples = {1, 2, 3};
    const QString path = dir->filePath("gone") + "/data.txt";

    LogCapture log;
    click(kit, "save_btn");
    const QStringList lines = log.taken();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString("Error Opening Save File"));
    QVERIFY2(lines[1].startsWith("Cannot write " + path + ": "), qPrintable(lines[1]));
    // The user sees the path and the reason too.
    QVERIFY(kit.tab->messageDialog->isVisible());
    QCOMPARE(dialogText(kit), lines[1]);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(kit.tab->samples, (QVector<double>{1, 2, 3}));
}

void UsbTabFilesTest::folderChoosers_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("saveFolder");
    QTest::newRow("Save Data folder")
        << QByteArray("browse_btn") << QByteArray("saveLoc_txt") << true;
    QTest::newRow("series folder")
        << QByteArray("browsCollection_btn") << QByteArray("saveFolderCapture_txt") << false;
}

void UsbTabFilesTest::folderChoosers()
{
    QFETCH(QByteArray, button);
    QFETCH(QByteArray, field);
    QFETCH(bool, saveFolder);
    Kit kit;
    const auto folder = [&] { return saveFolder ? kit.tab->saveLocation : kit.tab->captureFolder; };
    QCOMPARE(folder(), QDir::currentPath());
    QCOMPARE(kit.child<QLineEdit>(field)->text(), QDir::currentPath());

    Chooser chooser;
    chooser.install(kit);
    chooser.folder = dir->path();
    LogCapture log;
    click(kit, button);
    QCOMPARE(folder(), dir->path());
    QCOMPARE(kit.child<QLineEdit>(field)->text(), dir->path());
    QCOMPARE(chooser.captions, QStringList{"Save in..."});
    QCOMPARE(chooser.parents, QList<QWidget*>{kit.tab});
    // Only the Save Data folder is written to the debug output.
    QCOMPARE(log.taken(), saveFolder ? QStringList{dir->path()} : QStringList{});

    // Cancelled: the folder stays where it was, files do not go to "/".
    chooser.folder.clear();
    click(kit, button);
    QCOMPARE(folder(), dir->path());
    QCOMPARE(kit.child<QLineEdit>(field)->text(), dir->path());
    QVERIFY(log.taken().isEmpty());

    // Text typed into the field is not taken as the folder.
    kit.child<QLineEdit>(field)->setText("/elsewhere");
    QMetaObject::invokeMethod(kit.child<QLineEdit>(field), "editingFinished");
    QCOMPARE(folder(), dir->path());
    QVERIFY(kit.calls().isEmpty());
}

void UsbTabFilesTest::loadTakesFilesInNaturalOrder()
{
    Kit kit;
    kit.child<QTabWidget>("plot_tab")->setCurrentIndex(4);
    const QString a = dir->filePath("data1.txt");
    const QString b = dir->filePath("data2.txt");
    const QString c = dir->filePath("data10.txt");
    writeBytes(a, "0.1\n0.2\n");
    writeBytes(b, "0.3\n0.4\n");
    writeBytes(c, "0.5\n0.6\n");

    Chooser chooser;
    chooser.files = QStringList{c, b, a}; // as a file dialog may list them
    chooser.install(kit);
    click(kit, "load_btn");

    QCOMPARE(chooser.captions, QStringList{"Load Data..."});
    QCOMPARE(chooser.parents, QList<QWidget*>{kit.tab});
    QCOMPARE(kit.tab->loadedFiles, (QStringList{a, b, c}));
    QCOMPARE(kit.tab->samples, (QVector<double>{0.5, 0.6}));
    QCOMPARE(kit.tab->previousSamples, (QVector<double>{0.3, 0.4}));
    // Each file was plotted as one frame, in that order.
    QCOMPARE(rawMapColumn(kit, 0), (QVector<double>{0.1, 0.2}));
    QCOMPARE(rawMapColumn(kit, 1), (QVector<double>{0.3, 0.4}));
    QCOMPARE(rawMapColumn(kit, 2), (QVector<double>{0.5, 0.6}));
    QCOMPARE(int(kit.tab->rawTimeColumn), 3);

    // With clutter cancellation each file is shown less the one before it.
    kit.tab->twoPulseCancellation = true;
    click(kit, "load_btn");
    QCOMPARE(rawMapColumn(kit, 3), (QVector<double>{0.1 - 0.5, 0.2 - 0.6}));
    QCOMPARE(rawMapColumn(kit, 4), (QVector<double>{0.3 - 0.1, 0.4 - 0.2}));
    QCOMPARE(rawMapColumn(kit, 5), (QVector<double>{0.5 - 0.3, 0.6 - 0.4}));
    // Loading keeps away from the capture history and the kit.
    QCOMPARE(kit.tab->captureHistory.size(), 10);
    QCOMPARE(kit.tab->captureHistory.first(), QVector<double>(1024, 0.0));
    QVERIFY(kit.calls().isEmpty());
}

void UsbTabFilesTest::loadReadsBadLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVector<double>>("samples");
    QTest::addColumn<QStringList>("lines");       // written as read, after the file's path
    QTest::addColumn<QStringList>("diagnostics"); // after the lines, each after the path

    QTest::newRow("text") << QByteArray("1e-3\n-2.5\nabc\n") << QVector<double>{0.001, -2.5, 0}
                          << QStringList{"1e-3", "-2.5", "abc"}
                          << QStringList{"line 3: not a number, read as 0"};
    QTest::newRow("blank lines") << QByteArray("1\n\n  \n2\n") << QVector<double>{1, 0, 0, 2}
                                 << QStringList{"1", "", "  ", "2"}
                                 << QStringList{"line 2: not a number, read as 0",
                                                "line 3: not a number, read as 0"};
    QTest::newRow("CRLF endings") << QByteArray("0.5\r\n-0.25\r\n") << QVector<double>{0.5, -0.25}
                                  << QStringList{"0.5", "-0.25"} << QStringList{};
    QTest::newRow("no final line feed")
        << QByteArray("1\n2") << QVector<double>{1, 2} << QStringList{"1", "2"} << QStringList{};
    QTest::newRow("huge values") << QByteArray("1e300\n1e400\n-1e400\n")
                                 << QVector<double>{1e300, 0, 0}
                                 << QStringList{"1e300", "1e400", "-1e400"}
                                 << QStringList{"line 2: not a number, read as 0",
                                                "line 3: not a number, read as 0"};
}

void UsbTabFilesTest::loadReadsBadLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QVector<double>, samples);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, diagnostics);
    Kit kit;
    const QString path = dir->filePath("in.txt");
    writeBytes(path, bytes);
    Chooser chooser;
    chooser.files = QStringList{path};
    chooser.install(kit);

    LogCapture log;
    click(kit, "load_btn");
    QCOMPARE(kit.tab->samples, samples);
    QStringList expected = QStringList{"(\"" + path + "\")", path} + lines;
    for (const QString& d : diagnostics)
        expected << path + " " + d;
    expected << QStringLiteral("%1: %2 samples").arg(path).arg(samples.size());
    QCOMPARE(log.taken().mid(0, expected.size()), expected);
    QVERIFY(!kit.tab->messageDialog->isVisible());
}

void UsbTabFilesTest::loadKeepsTheFrameWhenAFileIsMissing()
{
    Kit kit;
    kit.child<QTabWidget>("plot_tab")->setCurrentIndex(4);
    const QString a = dir->filePath("a1.txt");
    const QString missing = dir->filePath("a2.txt");
    const QString b = dir->filePath("a3.txt");
    writeBytes(a, "1\n2\n");
    writeBytes(b, "3\n4\n");
    Chooser chooser;
    chooser.files = QStringList{a, missing, b};
    chooser.install(kit);

    LogCapture log;
    click(kit, "load_btn");
    const QStringList lines = log.taken();
    const int at = lines.indexOf(missing);
    QVERIFY(at > 0);
    QCOMPARE(lines[at + 1], QString("Error Opening Load File"));
    QVERIFY2(lines[at + 2].startsWith("Cannot read " + missing + ": "), qPrintable(lines[at + 2]));
    // The missing file is skipped: the files around it stay consecutive.
    QCOMPARE(kit.tab->samples, (QVector<double>{3, 4}));
    QCOMPARE(kit.tab->previousSamples, (QVector<double>{1, 2}));
    QCOMPARE(int(kit.tab->rawTimeColumn), 2);
    QVERIFY(kit.tab->messageDialog->isVisible());
    QCOMPARE(dialogText(kit), lines[at + 2]);

    // Alone, it leaves the frame on show as it was.
    chooser.files = QStringList{missing};
    click(kit, "load_btn");
    QCOMPARE(kit.tab->samples, (QVector<double>{3, 4}));
    QCOMPARE(kit.tab->previousSamples, (QVector<double>{1, 2}));
    QCOMPARE(int(kit.tab->rawTimeColumn), 2);
}

void UsbTabFilesTest::loadRefusesWhatIsNoSampleFile_data()
{
    // The longest frame the page can process: the spectrum transforms seven
    // times the samples, at most 524288 points.
    const int longest = 524288 / 7;
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("zeros");    // zero bytes after them, as a sparse file
    QTest::addColumn<QString>("refusal"); // empty: loaded
    QTest::newRow("as many samples as the page takes")
        << QByteArray("0.5\n").repeated(longest) << qint64(0) << QString();
    QTest::newRow("one sample more")
        << QByteArray("0.5\n").repeated(longest + 1) << qint64(0)
        << QString("more than %1 samples, the most that can be shown").arg(longest);
    QTest::newRow("a line of two thousand digits")
        << QByteArray("1\n") + QByteArray(2000, '3') + "\n"
        << qint64(0) << "line 2 is longer than 1024 characters, so this is no sample file";
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << qint64(0)
                            << "line 3 holds a zero byte, so this is no sample file";
    // A gigabyte picked by mistake; sparse, so it takes no disk space.
    QTest::newRow("1 GiB of zero bytes")
        << QByteArray() << (qint64(1) << 30)
        << "line 1 is longer than 1024 characters, so this is no sample file";
}

void UsbTabFilesTest::loadRefusesWhatIsNoSampleFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, zeros);
    QFETCH(QString, refusal);
    const QString picked = dir->filePath("picked.bin");
    writeBytes(picked, bytes);
    if (zeros > 0) {
        QFile f(picked);
        QVERIFY(f.resize(bytes.size() + zeros));
    }
    const QString earlier = dir->filePath("earlier.txt");
    writeBytes(earlier, "1\n2\n3\n");

    Kit kit;
    Chooser chooser;
    chooser.files = QStringList{earlier};
    chooser.install(kit);
    click(kit, "load_btn");
    QCOMPARE(kit.tab->samples, (QVector<double>{1, 2, 3}));

    chooser.files = QStringList{picked};
    LogCapture log;
    click(kit, "load_btn");
    const QStringList lines = log.taken();
    if (refusal.isEmpty()) {
        QCOMPARE(kit.tab->samples, QVector<double>(bytes.count('\n'), 0.5));
        QVERIFY(!kit.tab->messageDialog->isVisible());
        return;
    }
    // Said in the dialog; the frame on show stays.
    QVERIFY(kit.tab->messageDialog->isVisible());
    QCOMPARE(dialogText(kit), "Not loaded: " + picked + ": " + refusal);
    QCOMPARE(kit.tab->samples, (QVector<double>{1, 2, 3}));
    QVERIFY(kit.tab->previousSamples.isEmpty());
    QVERIFY(lines.contains("Error Opening Load File"));
}

void UsbTabFilesTest::saveRefusesATornFrame()
{
    // A kit that stops answering in the middle of a frame: the frame is
    // shown, but Save Data does not put it in place of a file.
    Kit kit;
    auto script = deliverFrames(kit, [](int, int i) { return quint16(i); });
    kit.device->responder = [inner = kit.device->responder, script,
                             device = kit.device](const QByteArray& last) {
        const QByteArray reply = inner(last);
        if (last == "CAPT:FRAM?\n" && script->sent >= 62)
            device->readStatus = VI_ERROR_TMO;
        return reply;
    };
    const QString saved = dir->filePath("data.txt");
    writeBytes(saved, "0.125\n");
    kit.tab->saveLocation = dir->path();
    kit.child<QLineEdit>("numSamples_txt")->setText("100");
    click(kit, "collect_btn");
    QCOMPARE(kit.tab->samples.size(), 62);
    kit.tab->messageDialog->hide();

    LogCapture log;
    click(kit, "save_btn");
    QCOMPARE(contents(saved), QByteArray("0.125\n"));
    QVERIFY(kit.tab->messageDialog->isVisible());
    QCOMPARE(dialogText(kit),
             "Frame incomplete: 62 of 100 samples, then no reply (Code "
                 + QString::number(VI_ERROR_TMO) + "). Not saved to data.txt.");

    // A whole frame is saved again.
    kit.device->readStatus = VI_SUCCESS;
    kit.device->responder = nullptr;
    kit.device->replies["CAPT:FRAM?\n"] = {"0000\n"};
    kit.child<QLineEdit>("numSamples_txt")->setText("1");
    click(kit, "collect_btn");
    click(kit, "save_btn");
    QCOMPARE(contents(saved), QByteArray("-2.5\n"));
}

void UsbTabFilesTest::cancelledLoadLoadsNothing()
{
    Kit kit;
    kit.child<QTabWidget>("plot_tab")->setCurrentIndex(4);
    kit.tab->samples = {0.5};
    kit.tab->loadedFiles = QStringList{"earlier.txt"};
    Chooser chooser;
    chooser.install(kit);
    click(kit, "load_btn");
    QVERIFY(kit.tab->loadedFiles.isEmpty());
    QCOMPARE(kit.tab->samples, QVector<double>{0.5});
    QCOMPARE(kit.tab->rawTimeRows, 0.0);
    QVERIFY(!kit.tab->messageDialog->isVisible());
}

void UsbTabFilesTest::consecutiveFilesOfDifferentLengths()
{
    // Clutter cancellation needs the file before of the same length: a file
    // of another length is shown unchanged, and the one after it is taken
    // against it, not against an earlier one of its own length.
    Kit kit;
    kit.tab->twoPulseCancellation = true;
    const QString a = dir->filePath("a.txt");
    const QString b = dir->filePath("b.txt");
    const QString c = dir->filePath("c.txt");
    const QString d = dir->filePath("d.txt");
    writeBytes(a, "0.5\n1\n1.5\n");
    writeBytes(b, "-1\n2\n");
    writeBytes(c, "0.25\n0.75\n2\n");
    writeBytes(d, "1\n1\n1\n");
    Chooser chooser;
    chooser.install(kit);

    chooser.files = QStringList{a};
    click(kit, "load_btn");
    QCOMPARE(rawPlotValues(kit), (QVector<double>{0.5, 1, 1.5}));
    chooser.files = QStringList{b};
    click(kit, "load_btn");
    QCOMPARE(rawPlotValues(kit), (QVector<double>{-1, 2}));
    chooser.files = QStringList{c};
    click(kit, "load_btn");
    QCOMPARE(rawPlotValues(kit), (QVector<double>{0.25, 0.75, 2}));
    chooser.files = QStringList{d};
    click(kit, "load_btn");
    QCOMPARE(rawPlotValues(kit), (QVector<double>{0.75, 0.25, -1}));

    // The same in one load, each file a column of the raw map: the map
    // starts over at each new length, the last column being d less c.
    kit.tab->samples.clear();
    kit.child<QTabWidget>("plot_tab")->setCurrentIndex(4);
    LogCapture log;
    chooser.files = QStringList{a, b, c, d};
    click(kit, "load_btn");
    QCOMPARE(log.taken().count("startingOver"), 3);
    QCOMPARE(rawMapColumn(kit, 0), (QVector<double>{0.25, 0.75, 2}));
    QCOMPARE(rawMapColumn(kit, 1), (QVector<double>{0.75, 0.25, -1}));
    QCOMPARE(int(kit.tab->rawTimeColumn), 2);
}

void UsbTabFilesTest::emptyFileDrawsNothing()
{
    Kit kit;
    const QString frame = dir->filePath("frame.txt");
    const QString empty = dir->filePath("empty.txt");
    writeBytes(frame, "0.5\n-0.5\n");
    writeBytes(empty, "");
    Chooser chooser;
    chooser.install(kit);
    chooser.files = QStringList{frame};
    click(kit, "load_btn");
    QCOMPARE(rawPlotValues(kit), (QVector<double>{0.5, -0.5}));

    // An empty file is an empty frame: nothing is drawn, the frame before it
    // becomes the previous one, and a continuous collection is not driven on.
    kit.tab->continuousMode = true;
    chooser.files = QStringList{empty};
    click(kit, "load_btn");
    QVERIFY(kit.tab->samples.isEmpty());
    QCOMPARE(kit.tab->previousSamples, (QVector<double>{0.5, -0.5}));
    QCOMPARE(rawPlotValues(kit), (QVector<double>{0.5, -0.5}));
    QVERIFY(!kit.tab->continuousTimer->isActive());
    kit.tab->continuousMode = false;
    QVERIFY(!kit.tab->messageDialog->isVisible());
    QVERIFY(kit.calls().isEmpty());
}

void UsbTabFilesTest::notANumberOnTheMap()
{
    Kit kit;
    kit.child<QTabWidget>("plot_tab")->setCurrentIndex(4);
    const QString path = dir->filePath("odd.txt");
    writeBytes(path, "nan\ninf\n1.5\n-inf\n");
    Chooser chooser;
    chooser.files = QStringList{path};
    chooser.install(kit);

    LogCapture log;
    click(kit, "load_btn");
    const QStringList lines = log.taken();
    for (int line : {1, 2, 4})
        QVERIFY(
            lines.contains(QStringLiteral("%1 line %2: not a finite number").arg(path).arg(line)));
    QCOMPARE(kit.tab->samples.size(), 4);
    QVERIFY(std::isnan(kit.tab->samples[0]));
    QCOMPARE(kit.tab->samples[1], std::numeric_limits<double>::infinity());
    // The map shows them as 0 V, and its colours still span its cells.
    QCOMPARE(rawMapColumn(kit, 0), (QVector<double>{0, 0, 1.5, 0}));
    QCOMPARE(kit.tab->rawTimeMap->dataRange(), QCPRange(0, 1.5));
}

void UsbTabFilesTest::roundTripOfACapturedFrame()
{
    // Frames captured through Collect from a scripted kit, saved and loaded
    // back: sixteen frames of 4096 samples carry every ADC code once, and
    // each comes back to 6 significant digits and is drawn as such.
    Kit kit;
    deliverFrames(kit, [](int f, int i) { return quint16(f + 16 * i); });
    kit.child<QLineEdit>("numSamples_txt")->setText("4096");
    kit.tab->saveLocation = dir->path();
    kit.tab->saveFileName = "frame.txt";
    Chooser chooser;
    chooser.files = QStringList{dir->filePath("frame.txt")};
    chooser.install(kit);

    LogCapture log;
    for (int f = 0; f < 16; ++f) {
        click(kit, "collect_btn");
        const QVector<double> captured = kit.tab->samples;
        QCOMPARE(captured.size(), 4096);
        QCOMPARE(captured[1], adcVolts(f + 16));
        click(kit, "save_btn");
        log.taken();
        click(kit, "load_btn");

        // Load Data wrote every line of the file as it read it.
        const QStringList lines = log.taken();
        const QStringList fileLines = QString::fromLatin1(contents(dir->filePath("frame.txt")))
                                          .split('\n', Qt::SkipEmptyParts);
        QCOMPARE(fileLines.size(), 4096);
        QCOMPARE(lines.mid(2, 4096), fileLines);

        QCOMPARE(kit.tab->previousSamples, captured);
        QCOMPARE(kit.tab->samples.size(), captured.size());
        for (int i = 0; i < captured.size(); ++i)
            QCOMPARE(kit.tab->samples[i], sixDigits(captured[i]));
        QCOMPARE(rawPlotValues(kit), kit.tab->samples);
    }
    QVERIFY(!kit.tab->messageDialog->isVisible());
}

QTEST_MAIN(UsbTabFilesTest)
#include "test_usbtabfiles.moc"
