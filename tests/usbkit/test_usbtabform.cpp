// The USB kit page's form: the widgets other code finds by name, how it opens,
// its Return-key bindings and how it behaves when the window is resized.
#include "usbtabfixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>
#include <qcustomplot.h>

using namespace usbtabtest;

class UsbTabFormTest : public QObject {
    Q_OBJECT
private slots:
    void widgets_data();
    void widgets();
    void opensOnFirstPages();
    void zoomBoxesStartChecked();
    void helpTexts();
    void returnInSampleCountCollects();
    void setupColumnKeepsItsWidth();
};

void UsbTabFormTest::widgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");  // null: not checked

    const QString none;
    for (const char* plot : {"rawPlot_wdgt", "spectrum_wdgt", "rangeSpectrum_wdgt", "dopplerPlot_wdgt",
                             "rawTime_wdgt", "FrequencyVsTimePlot_wdgt"})
        QTest::newRow(plot) << plot << "QCustomPlot" << none;

    struct Row {
        const char* name;
        const char* cls;
        const char* text;
    };
    const Row rows[] = {
        {"rf_power_btn", "QPushButton", "RF Power"},
        {"label_3", "QLabel", "Start Frequency:"},
        {"label_4", "QLabel", "Stop Frequecy:"},
        {"startFreq_txt", "QLineEdit", ""},
        {"stopFreq_txt", "QLineEdit", ""},
        {"ramptime_txt", "QLineEdit", ""},
        {"setFreqs_btn", "QPushButton", "Set"},
        {"setRamp_btn", "QPushButton", "Set"},
        {"sweepType_gbx", "QGroupBox", nullptr},
        {"twoWayCont_rdbtn", "QRadioButton", "2 way sweep Continuous"},
        {"twoWaySingle_rdbtn", "QRadioButton", "2 way sweep, Single"},
        {"oneWaySingle_rdbtn", "QRadioButton", "1 way sweep, Single"},
        {"continuousWave_rdbtn", "QRadioButton", "Continuous Wave"},
        {"start_btn", "QPushButton", "Start Sweep"},
        {"stop_btn", "QPushButton", "Stop Sweep"},
        {"label", "QLabel", "# of Samples to Collect:"},
        {"numSamples_txt", "QLineEdit", "1024"},
        {"collect_btn", "QPushButton", "Collect and Plot"},
        {"saveLoc_txt", "QLineEdit", nullptr},
        {"browse_btn", "QPushButton", "..."},
        {"save_fileName_txt", "QLineEdit", "data.txt"},
        {"save_btn", "QPushButton", "Save Data"},
        {"load_btn", "QPushButton", "Load Data"},
        {"continuousCapture_btn", "QPushButton", "Start Continuous Capture"},
        {"twoPulseCancellation_btn", "QCheckBox", "2 Pulse Clutter Cancellation"},
        {"capAverage_btn", "QCheckBox", "10 Capture Average"},
        {"subtractAverage_ckbx", "QCheckBox", "Subtract Average"},
        {"saveFolderCapture_txt", "QLineEdit", nullptr},
        {"browsCollection_btn", "QPushButton", "..."},
        {"saveNameCapture_txt", "QLineEdit", "data.txt"},
        {"numSampleCapture_txt", "QLineEdit", "1024"},
        {"numCaptures_txt", "QLineEdit", "10"},
        {"captureInterval_txt", "QLineEdit", "2"},
        {"label_15", "QLabel", "seconds"},
        {"saveData_ckbx", "QCheckBox", "Save Data"},
        {"startCapture_btn", "QPushButton", "Start Collection"},
        {"zoomRaw2Fit_btn", "QPushButton", "Reset Zoom"},
        {"specPlot_axesReset_btn", "QPushButton", "Reset Axes"},
        {"resetRangeAxes_btn", "QPushButton", "Reset Axes"},
        {"resetDopplerAxes_btn", "QPushButton", "Reset Axes"},
        {"resetRawTimeAxes_btn", "QPushButton", "Reset Axes"},
        {"resetFreqVTimeAxes_btn", "QPushButton", "Reset Axes"},
        {"setRangeAxis_rdbn", "QRadioButton", "Range"},
        {"setVelocityAxis_rdbn", "QRadioButton", "Velocity"},
        {"setFreqAxis_rdbn", "QRadioButton", "Frequency"},
        {"doppler_zoomX", "QCheckBox", "x-Axis"},
    };
    for (const Row& r : rows)
        QTest::newRow(r.name) << r.name << r.cls << (r.text ? QString(r.text) : none);
}

void UsbTabFormTest::widgets()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    Kit kit;
    // The form's widgets, not those of the page's dialogs.
    QList<QWidget*> found;
    for (QWidget* w : kit.tab->findChildren<QWidget*>(name))
        if (w->window() == kit.tab)
            found << w;
    QCOMPARE(found.size(), 1);
    QCOMPARE(QString(found.first()->metaObject()->className()), className);
    if (text.isNull())
        return;
    if (auto* b = qobject_cast<QAbstractButton*>(found.first()))
        QCOMPARE(b->text(), text);
    else if (auto* e = qobject_cast<QLineEdit*>(found.first()))
        QCOMPARE(e->text(), text);
    else if (auto* l = qobject_cast<QLabel*>(found.first()))
        QCOMPARE(l->text(), text);
}

void UsbTabFormTest::opensOnFirstPages()
{
    Kit kit;
    QCOMPARE(kit.tab->objectName(), QString("QVKUSBTab"));
    QCOMPARE(kit.tab->windowTitle(), QString("Form"));

    auto* plots = kit.child<QTabWidget>("plot_tab");
    QStringList plotPages;
    for (int i = 0; i < plots->count(); ++i)
        plotPages << plots->tabText(i);
    QCOMPARE(plotPages, QStringList({"Raw Data", "Spectrum", "Range", "Doppler", "Raw Vs. Time",
                                     "Frequency/Range/Velocity Vs Time"}));
    QCOMPARE(plots->currentIndex(), 0);

    auto* setup = kit.child<QTabWidget>("setup_tab");
    QStringList setupPages;
    for (int i = 0; i < setup->count(); ++i)
        setupPages << setup->tabText(i);
    QCOMPARE(setupPages, QStringList({"Radar Setup", "Data Collection", "Help"}));
    QCOMPARE(setup->currentIndex(), 0);

    QVERIFY(kit.child<QRadioButton>("twoWayCont_rdbtn")->isChecked());
    QVERIFY(kit.child<QRadioButton>("setRangeAxis_rdbn")->isChecked());
    QVERIFY(kit.child<QCheckBox>("saveData_ckbx")->isChecked());
    QVERIFY(kit.child<QCheckBox>("subtractAverage_ckbx")->isHidden());
    QVERIFY(kit.child<QPushButton>("continuousCapture_btn")->isCheckable());
    QCOMPARE(kit.child<QLineEdit>("numSamples_txt")->alignment(), Qt::AlignCenter);

    // The four sweep types form one group, in the order the page adds them.
    QVERIFY(kit.tab->sweepGroup);
    QList<QAbstractButton*> group = kit.tab->sweepGroup->buttons();
    QStringList names;
    for (QAbstractButton* b : group)
        names << b->objectName();
    QCOMPARE(names, QStringList({"twoWayCont_rdbtn", "twoWaySingle_rdbtn", "oneWaySingle_rdbtn",
                                 "continuousWave_rdbtn"}));
}

void UsbTabFormTest::zoomBoxesStartChecked()
{
    Kit kit;
    const char* boxes[] = {"rawPlot_zoomX", "rawPlot_zoomY", "specPlot_zoomX", "specPlot_zoomY",
                           "rangePlot_zoomX", "rangePlot_zoomY", "doppler_zoomX", "doppler_zoomY",
                           "rawTime_zoomX", "rawTime_zoomY", "freqVtime_zoomX", "freqVtime_zoomY"};
    for (const char* name : boxes) {
        auto* box = kit.child<QCheckBox>(name);
        QVERIFY2(box, name);
        QVERIFY2(box->isChecked(), name);
    }
    const QString note("NOTE: at least one axis must be checked in order to zoom");
    for (const char* name : {"label_17", "label_19", "label_21", "label_23", "label_25", "label_27"})
        QCOMPARE(kit.child<QLabel>(name)->text(), note);
}

void UsbTabFormTest::helpTexts()
{
    Kit kit;
    const QList<QPair<const char*, QString>> help = {
        {"label_28", "- You can Zoom using your mouse's scrole wheel.  Zooming can be restricted to either the X, "
                     "Y, or both Axes by using the Zoom Options below the plots"},
        {"label_29", "- 2 Pulse Clutter Cancellation can be Enabled/Disabled by checking or unchecking the 2 Pulse "
                     "Clutter Cancellation check box on the Radar Setup tab. Enabing 2 Pulse Cancellation subtracts "
                     "the previous capture from the current capture.  This effectively removes all static objects "
                     "from the radar data. "},
        {"label_30", "- To collect doppler data, the Sweep type must be set to Continuous Wave."},
        {"label_31", "- Previously collected data can be loaded by clicking the load data button.  Multiple data "
                     "files can be loaded by selecting multiple files from the file explorer window. when multiple "
                     "files are selected the data is loaded alphanumerically (from a0 to z9). All data files should "
                     "be the same size in order to load correctly. "},
        {"label_32", "- There are known issues when rescaling color maps (Vs Time plots) while continuously "
                     "collecting.  To avoid these issues, please stop collecting before scaling the color bar."},
    };
    for (const auto& h : help) {
        auto* label = kit.child<QLabel>(h.first);
        QCOMPARE(label->text(), h.second);
        QVERIFY(label->wordWrap());
    }
}

void UsbTabFormTest::returnInSampleCountCollects()
{
    Kit kit;
    kit.device->replies["CAPT:FRAM?\n"] = {QByteArray(31 * 4, 'F') + "\n"};
    auto* count = kit.child<QLineEdit>("numSamples_txt");
    count->setText("62");
    QTest::keyClick(count, Qt::Key_Return);

    QStringList collect{"viOpen " + kitResource, "viPrintf CAPT:FRAM 62\n"};
    for (int i = 0; i < 3; ++i)
        collect << query("CAPT:FRAM?\n");
    collect << "viClose";
    QCOMPARE(kit.calls(), collect);
    QCOMPARE(kit.tab->samples.size(), 93);
    QCOMPARE(kit.tab->samples.first(), 2.5);
}

void UsbTabFormTest::setupColumnKeepsItsWidth()
{
    Kit kit;
    auto* setup = kit.child<QTabWidget>("setup_tab");
    auto* plots = kit.child<QTabWidget>("plot_tab");
    kit.tab->resize(1000, 600);
    kit.tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(kit.tab));
    const int width = setup->width();
    QVERIFY(width >= 300);
    // Nothing on the column is cut off.
    QVERIFY(width >= setup->minimumSizeHint().width());
    const int plotWidth = plots->width();

    kit.tab->resize(1400, 700);
    QTRY_COMPARE(plots->width(), plotWidth + 400);
    QCOMPARE(setup->width(), width);
    QVERIFY(plots->width() >= 400);
}

QTEST_MAIN(UsbTabFormTest)
#include "test_usbtabform.moc"
