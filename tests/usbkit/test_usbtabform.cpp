// The USB kit page's form: the widgets other code finds by name, how it opens,
// its Return-key bindings and how it behaves when the window is resized.
#include "usbtabfixture.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>
#include <qcustomplot.h>
#include <tuple>

using namespace usbtabtest;

// Each private slot is a Qt Test case, and one with a matching _data slot runs once for each row
// that slot adds, reading the row's columns through QFETCH; each case builds its own Kit, so no
// widget state carries from one case to the next.
class UsbTabFormTest : public QObject {
    Q_OBJECT
private slots:
    void widgets_data();
    void widgets();
    void cells_data();
    void cells();
    void spacers_data();
    void spacers();
    void boxLayoutsAndPages();
    void sizePolicies_data();
    void sizePolicies();
    void sizesMarginsAndAlignments();
    void opensOnFirstPages();
    void zoomBoxesStartChecked();
    void helpTexts();
    void returnInSampleCountCollects();
    void setupColumnKeepsItsWidth();
};

// Adds one row per named form widget: its object name, the exact class name its meta-object
// reports, and the text it must start with.
void UsbTabFormTest::widgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text"); // null: not checked

    // A null QString tells widgets() to skip the text check, while an empty but non-null string
    // such as the one for startFreq_txt requires the widget's text to be empty.
    const QString none;
    // The six plot widgets have no text of their own, so their rows always carry the null `none`.
    for (const char* plot : {"rawPlot_wdgt", "spectrum_wdgt", "rangeSpectrum_wdgt",
                             "dopplerPlot_wdgt", "rawTime_wdgt", "FrequencyVsTimePlot_wdgt"})
        QTest::newRow(plot) << plot << "QCustomPlot" << none;

    // Text is a C string so that nullptr can mark rows whose text is not checked, such as the
    // separators, the tab widgets and the save-folder edits.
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
        {"sweepType_gbx", "QGroupBox", "Sweep Type"},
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
        {"doppler_zoomY", "QCheckBox", "y-axis"},
        {"rawPlot_zoomX", "QCheckBox", "x-axis"},
        {"rawPlot_zoomY", "QCheckBox", "y-axis"},
        {"specPlot_zoomX", "QCheckBox", "x-axis"},
        {"specPlot_zoomY", "QCheckBox", "y-axis"},
        {"rangePlot_zoomX", "QCheckBox", "x-axis"},
        {"rangePlot_zoomY", "QCheckBox", "y-axis"},
        {"rawTime_zoomX", "QCheckBox", "x-axis"},
        {"rawTime_zoomY", "QCheckBox", "y-axis"},
        {"freqVtime_zoomX", "QCheckBox", "x-axis"},
        {"freqVtime_zoomY", "QCheckBox", "y-axis"},
        {"label_5", "QLabel", "GHz"},
        {"label_6", "QLabel", "GHz"},
        {"label_7", "QLabel", "Ramp Time:"},
        {"label_8", "QLabel", "ms"},
        {"label_2", "QLabel", "Save Location:"},
        {"label_9", "QLabel", "Save Name:"},
        {"label_12", "QLabel", "Save Folder:"},
        {"label_13", "QLabel", "Save Name:"},
        {"label_10", "QLabel", "Number of Samples:"},
        {"label_11", "QLabel", "Number of Captures:"},
        {"label_14", "QLabel", "Collection Interval:"},
        {"label_18", "QLabel", "Zoom Options:"},
        {"label_16", "QLabel", "Zoom Options:"},
        {"label_20", "QLabel", "Zoom Options:"},
        {"label_22", "QLabel", "Zoom Options:"},
        {"label_26", "QLabel", "Zoom Options:"},
        {"label_24", "QLabel", "Zoom Options:"},
        {"line", "QFrame", nullptr},
        {"line_2", "QFrame", nullptr},
        {"line_3", "QFrame", nullptr},
        {"line_5", "QFrame", nullptr},
        {"line_6", "QFrame", nullptr},
        {"setup_tab", "QTabWidget", nullptr},
        {"plot_tab", "QTabWidget", nullptr},
    };
    // QString("") is empty but not null, so rows written with "" still get their text compared,
    // and only nullptr rows map to `none`.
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
    // findChildren searches the whole object tree under the form, so a widget inside a dialog
    // parented to the page would also match this name.
    for (QWidget* w : kit.tab->findChildren<QWidget*>(name))
        if (w->window() == kit.tab)
            found << w;
    // Exactly one match: zero means the widget is missing or renamed, two means the name is used
    // twice on the form.
    QCOMPARE(found.size(), 1);
    // className() is the most-derived class, so a subclass fails here even though it inherits the
    // expected type.
    QCOMPARE(QString(found.first()->metaObject()->className()), className);
    if (text.isNull())
        return;
    // QAbstractButton is tried first and covers push buttons, radio buttons and check boxes; group
    // boxes are compared by title. Rows reaching QFAIL would need a non-null text on a widget of
    // any other class, and the data adds none.
    if (auto* b = qobject_cast<QAbstractButton*>(found.first()))
        QCOMPARE(b->text(), text);
    else if (auto* e = qobject_cast<QLineEdit*>(found.first()))
        QCOMPARE(e->text(), text);
    else if (auto* l = qobject_cast<QLabel*>(found.first()))
        QCOMPARE(l->text(), text);
    else if (auto* g = qobject_cast<QGroupBox*>(found.first()))
        QCOMPARE(g->title(), text);
    else
        QFAIL("no text to compare");
}

namespace {

// "row,column,rowSpan,columnSpan" of the widget or layout `item` in the grid
// layout `grid`, or why there is none.
QString cellOf(QWidget* form, const QString& grid, const QString& item)
{
    // findChild searches recursively, and layouts sit in the object tree, so grids nested inside
    // pages and group boxes are found too.
    auto* g = form->findChild<QGridLayout*>(grid);
    // Returning a reason instead of failing lets QCOMPARE print it as the actual value, which
    // shows at once whether the grid or the item is missing.
    if (!g)
        return "no grid " + grid;
    for (int i = 0; i < g->count(); ++i) {
        QLayoutItem* it = g->itemAt(i);
        // A grid item is either a widget item or a nested layout, and either can be matched by
        // object name; spacer items have neither and never match.
        const bool match = (it->widget() && it->widget()->objectName() == item)
            || (it->layout() && it->layout()->objectName() == item);
        if (!match)
            continue;
        int r, c, rs, cs;
        // Gives the starting cell and the spans; for example plot_tab in gridLayout gives
        // "0,7,2,1", row 0, column 7, two rows tall and one column wide.
        g->getItemPosition(i, &r, &c, &rs, &cs);
        return QString("%1,%2,%3,%4").arg(r).arg(c).arg(rs).arg(cs);
    }
    // Only the first matching item is reported, which is enough because widgets() already proves
    // the names are unique.
    return item + " not in " + grid;
}

} // namespace

void UsbTabFormTest::cells_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("cell");
    struct Row {
        const char* grid;
        const char* item;
        const char* cell;
    };
    // Rows are grouped by grid; control_layout appears first as an item of gridLayout_7 and then
    // as a grid in its own right, so both its place and its contents are pinned.
    const Row rows[] = {
        {"gridLayout", "setup_tab", "0,6,1,1"},
        {"gridLayout", "plot_tab", "0,7,2,1"},

        {"gridLayout_7", "control_layout", "0,0,1,1"},
        {"gridLayout_7", "continuousCapture_btn", "1,0,1,1"},
        {"gridLayout_7", "twoPulseCancellation_btn", "2,0,1,1"},
        {"gridLayout_7", "capAverage_btn", "3,0,1,1"},
        {"gridLayout_7", "subtractAverage_ckbx", "4,0,1,1"},

        {"control_layout", "rf_power_btn", "0,0,1,4"},
        {"control_layout", "line", "1,0,1,4"},
        {"control_layout", "label_3", "2,0,1,1"},
        {"control_layout", "startFreq_txt", "2,1,1,1"},
        {"control_layout", "label_5", "2,2,1,1"},
        {"control_layout", "setFreqs_btn", "2,3,2,1"},
        {"control_layout", "label_4", "3,0,1,1"},
        {"control_layout", "stopFreq_txt", "3,1,1,1"},
        {"control_layout", "label_6", "3,2,1,1"},
        {"control_layout", "line_2", "4,0,1,4"},
        {"control_layout", "label_7", "5,0,1,1"},
        {"control_layout", "ramptime_txt", "5,1,1,1"},
        {"control_layout", "label_8", "5,2,1,1"},
        {"control_layout", "setRamp_btn", "5,3,1,1"},
        {"control_layout", "line_3", "6,0,1,4"},
        {"control_layout", "sweepType_gbx", "7,0,1,4"},
        {"control_layout", "horizontalLayout_2", "9,0,2,4"},
        {"control_layout", "line_5", "13,0,1,4"},
        {"control_layout", "label", "14,0,1,2"},
        {"control_layout", "numSamples_txt", "14,2,1,2"},
        {"control_layout", "collect_btn", "15,0,1,4"},
        {"control_layout", "line_6", "16,0,1,4"},
        {"control_layout", "label_2", "17,0,1,1"},
        {"control_layout", "horizontalLayout", "17,1,1,3"},
        {"control_layout", "label_9", "18,0,1,1"},
        {"control_layout", "save_fileName_txt", "18,1,1,3"},
        {"control_layout", "save_btn", "20,0,1,2"},
        {"control_layout", "load_btn", "20,2,1,2"},

        {"gridLayout_2", "twoWayCont_rdbtn", "1,0,1,1"},
        {"gridLayout_2", "oneWaySingle_rdbtn", "2,0,1,1"},
        {"gridLayout_2", "twoWaySingle_rdbtn", "1,1,1,2"},
        {"gridLayout_2", "continuousWave_rdbtn", "2,1,1,2"},

        {"gridLayout_8", "label_12", "0,0,1,1"},
        {"gridLayout_8", "saveFolderCapture_txt", "0,1,1,3"},
        {"gridLayout_8", "browsCollection_btn", "0,4,1,1"},
        {"gridLayout_8", "label_13", "1,0,1,1"},
        {"gridLayout_8", "saveNameCapture_txt", "1,1,1,4"},
        {"gridLayout_8", "label_10", "2,0,1,1"},
        {"gridLayout_8", "numSampleCapture_txt", "2,1,1,4"},
        {"gridLayout_8", "label_11", "3,0,1,1"},
        {"gridLayout_8", "numCaptures_txt", "3,1,1,4"},
        {"gridLayout_8", "label_14", "4,0,1,1"},
        {"gridLayout_8", "captureInterval_txt", "4,1,1,2"},
        {"gridLayout_8", "label_15", "4,3,1,2"},
        {"gridLayout_8", "saveData_ckbx", "5,0,1,5"},
        {"gridLayout_8", "horizontalLayout_3", "6,0,1,5"},

        {"gridLayout_3", "zoomRaw2Fit_btn", "0,0,1,1"},
        {"gridLayout_3", "rawPlot_wdgt", "1,0,1,5"},
        {"gridLayout_3", "label_18", "2,0,1,1"},
        {"gridLayout_3", "rawPlot_zoomX", "2,1,1,1"},
        {"gridLayout_3", "rawPlot_zoomY", "2,2,1,1"},
        {"gridLayout_3", "label_19", "2,3,1,1"},
        {"gridLayout_4", "specPlot_axesReset_btn", "0,0,1,1"},
        {"gridLayout_4", "spectrum_wdgt", "1,0,1,5"},
        {"gridLayout_4", "label_16", "2,0,1,1"},
        {"gridLayout_4", "specPlot_zoomX", "2,1,1,1"},
        {"gridLayout_4", "specPlot_zoomY", "2,2,1,1"},
        {"gridLayout_4", "label_17", "2,3,1,1"},
        {"gridLayout_5", "resetRangeAxes_btn", "0,0,1,1"},
        {"gridLayout_5", "rangeSpectrum_wdgt", "1,0,1,5"},
        {"gridLayout_5", "label_20", "2,0,1,1"},
        {"gridLayout_5", "rangePlot_zoomX", "2,1,1,1"},
        {"gridLayout_5", "rangePlot_zoomY", "2,2,1,1"},
        {"gridLayout_5", "label_21", "2,3,1,1"},
        {"gridLayout_6", "resetDopplerAxes_btn", "0,0,1,1"},
        {"gridLayout_6", "dopplerPlot_wdgt", "1,0,1,5"},
        {"gridLayout_6", "label_22", "2,0,1,1"},
        {"gridLayout_6", "doppler_zoomX", "2,1,1,1"},
        {"gridLayout_6", "doppler_zoomY", "2,2,1,1"},
        {"gridLayout_6", "label_23", "2,3,1,1"},
        {"gridLayout_10", "resetRawTimeAxes_btn", "0,0,1,1"},
        {"gridLayout_10", "rawTime_wdgt", "1,0,1,5"},
        {"gridLayout_10", "label_26", "2,0,1,1"},
        {"gridLayout_10", "rawTime_zoomX", "2,1,1,1"},
        {"gridLayout_10", "rawTime_zoomY", "2,2,1,1"},
        {"gridLayout_10", "label_27", "2,3,1,1"},
        {"gridLayout_9", "resetFreqVTimeAxes_btn", "0,0,1,1"},
        {"gridLayout_9", "setRangeAxis_rdbn", "0,1,1,2"},
        {"gridLayout_9", "setVelocityAxis_rdbn", "0,3,1,1"},
        {"gridLayout_9", "setFreqAxis_rdbn", "0,4,1,1"},
        {"gridLayout_9", "FrequencyVsTimePlot_wdgt", "1,0,1,7"},
        {"gridLayout_9", "label_24", "2,0,1,1"},
        {"gridLayout_9", "freqVtime_zoomX", "2,1,1,1"},
        {"gridLayout_9", "freqVtime_zoomY", "2,2,1,2"},
        {"gridLayout_9", "label_25", "2,4,1,2"},
    };
    // The row name joins grid and item, such as "control_layout label_3", so a failing row names
    // both.
    for (const Row& r : rows)
        QTest::newRow(qPrintable(QString("%1 %2").arg(r.grid, r.item)))
            << r.grid << r.item << r.cell;
}

void UsbTabFormTest::cells()
{
    QFETCH(QString, grid);
    QFETCH(QString, item);
    QFETCH(QString, cell);
    Kit kit;
    // Comparing strings means a failure shows either the wrong cell or the text explaining why
    // none was found.
    QCOMPARE(cellOf(kit.tab, grid, item), cell);
}

void UsbTabFormTest::spacers_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("columnSpan");
    QTest::addColumn<QSize>("size");
    // Stored as a plain int so it can be compared with the int value of
    // QLayoutItem::expandingDirections().
    QTest::addColumn<int>("expanding"); // Qt::Orientations
    // The two orientations as ints, so each row's last column is built from them alike.
    const int v = Qt::Vertical;
    const int h = Qt::Horizontal;
    // The spacer under setup_tab in the form's grid: 20 wide, 0 high, growing only vertically, so
    // it takes up the height the setup column does not need.
    QTest::newRow("setup column") << "gridLayout" << 1 << 6 << 1 << QSize(20, 0) << v;
    QTest::newRow("data collection") << "gridLayout_8" << 7 << 0 << 5 << QSize(20, 40) << v;
    // Zoom-row and header spacers grow horizontally and push the widgets beside them to one side.
    QTest::newRow("raw top") << "gridLayout_3" << 0 << 1 << 4 << QSize(40, 20) << h;
    QTest::newRow("raw bottom") << "gridLayout_3" << 2 << 4 << 1 << QSize(40, 20) << h;
    QTest::newRow("spectrum bottom") << "gridLayout_4" << 2 << 4 << 1 << QSize(40, 20) << h;
    QTest::newRow("range bottom") << "gridLayout_5" << 2 << 4 << 1 << QSize(40, 20) << h;
    QTest::newRow("doppler top") << "gridLayout_6" << 0 << 1 << 4 << QSize(40, 20) << h;
    QTest::newRow("doppler bottom") << "gridLayout_6" << 2 << 4 << 1 << QSize(40, 20) << h;
    QTest::newRow("raw vs time top") << "gridLayout_10" << 0 << 4 << 1 << QSize(40, 20) << h;
    QTest::newRow("freq vs time top") << "gridLayout_9" << 0 << 5 << 2 << QSize(40, 20) << h;
    QTest::newRow("freq vs time bottom") << "gridLayout_9" << 2 << 6 << 1 << QSize(40, 20) << h;
}

void UsbTabFormTest::spacers()
{
    QFETCH(QString, grid);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, columnSpan);
    QFETCH(QSize, size);
    QFETCH(int, expanding);
    Kit kit;
    auto* g = kit.tab->findChild<QGridLayout*>(grid);
    QVERIFY(g);
    // itemAtPosition returns whatever item covers that cell, which could be one that starts in an
    // earlier row or column.
    QLayoutItem* item = g->itemAtPosition(row, column);
    QVERIFY(item && item->spacerItem());
    int r, c, rs, cs;
    // Recomputing the item's own position confirms it starts exactly at the given cell; for "freq
    // vs time top" the result must read "0,5,1,2", one row tall and two columns wide.
    g->getItemPosition(g->indexOf(item), &r, &c, &rs, &cs);
    QCOMPARE(QString("%1,%2,%3,%4").arg(r).arg(c).arg(rs).arg(cs),
             QString("%1,%2,1,%3").arg(row).arg(column).arg(columnSpan));
    // A spacer's sizeHint is the size it was declared with, independent of the space it is given.
    QCOMPARE(item->sizeHint(), size);
    QCOMPARE(int(item->expandingDirections()), expanding);
}

void UsbTabFormTest::boxLayoutsAndPages()
{
    Kit kit;
    // Lists each item's object name in order, "spacer" for spacers and "?" for anything else such
    // as a nested layout; a missing layout yields a single "no ..." entry so the comparison names
    // it.
    auto contents = [&](const char* layout) {
        QStringList names;
        auto* l = kit.tab->findChild<QLayout*>(layout);
        if (!l)
            return QStringList{QString("no ") + layout};
        for (int i = 0; i < l->count(); ++i) {
            QLayoutItem* it = l->itemAt(i);
            names << (it->widget()           ? it->widget()->objectName()
                          : it->spacerItem() ? "spacer"
                                             : "?");
        }
        return names;
    };
    QCOMPARE(contents("horizontalLayout_2"), QStringList({"start_btn", "stop_btn"}));
    QCOMPARE(contents("horizontalLayout"), QStringList({"saveLoc_txt", "browse_btn"}));
    QCOMPARE(contents("horizontalLayout_3"), QStringList({"startCapture_btn"}));
    // The help page stacks five labels above one spacer, which keeps the labels at the top.
    QCOMPARE(contents("verticalLayout"),
             QStringList({"label_28", "label_29", "label_30", "label_31", "label_32", "spacer"}));
    // Item 5 of verticalLayout is that trailing spacer.
    QCOMPARE(kit.tab->findChild<QLayout*>("verticalLayout")->itemAt(5)->sizeHint(), QSize(20, 40));
    // The form's own layout is the grid that holds setup_tab and plot_tab, the one the cells for
    // those two refer to.
    QCOMPARE(kit.tab->layout()->objectName(), QString("gridLayout"));

    // Each page with its layout, in page order.
    const QList<QPair<const char*, QStringList>> tabs = {
        {"setup_tab", {"tab_5 gridLayout_7", "tab_6 gridLayout_8", "tab_9 verticalLayout"}},
        {"plot_tab",
         {"tab gridLayout_3", "tab_2 gridLayout_4", "tab_3 gridLayout_5", "tab_4 gridLayout_6",
          "tab_7 gridLayout_10", "tab_8 gridLayout_9"}},
    };
    for (const auto& t : tabs) {
        auto* tw = kit.child<QTabWidget>(t.first);
        QStringList pages;
        for (int i = 0; i < tw->count(); ++i)
            pages << tw->widget(i)->objectName() + " " + tw->widget(i)->layout()->objectName();
        QCOMPARE(pages, t.second);
    }
}

void UsbTabFormTest::sizePolicies_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("horizontal"); // QSizePolicy::Policy
    QTest::addColumn<int>("vertical");
    const int fixed = QSizePolicy::Fixed;
    // "QVKUSBTab" is the form's own object name, which sizePolicies() treats specially because
    // findChild does not return the object it is called on.
    QTest::newRow("QVKUSBTab") << "QVKUSBTab" << int(QSizePolicy::Preferred)
                               << int(QSizePolicy::Minimum);
    QTest::newRow("setup_tab") << "setup_tab" << int(QSizePolicy::Maximum)
                               << int(QSizePolicy::Maximum);
    QTest::newRow("sweepType_gbx")
        << "sweepType_gbx" << int(QSizePolicy::Preferred) << int(QSizePolicy::Preferred);
    // The radar-setup controls whose size policy is fixed in both directions.
    for (const char* f : {"rf_power_btn", "label_3", "startFreq_txt", "label_5", "setFreqs_btn",
                          "label_4", "stopFreq_txt", "label_6", "label_7", "ramptime_txt",
                          "label_8", "setRamp_btn", "numSamples_txt"})
        QTest::newRow(f) << f << fixed << fixed;
}

void UsbTabFormTest::sizePolicies()
{
    QFETCH(QString, name);
    QFETCH(int, horizontal);
    QFETCH(int, vertical);
    Kit kit;
    // The form itself is used directly, as a raw pointer; every other name is looked up among its
    // descendants.
    QWidget* w = name == "QVKUSBTab" ? kit.tab.data() : kit.tab->findChild<QWidget*>(name);
    QVERIFY(w);
    QCOMPARE(int(w->sizePolicy().horizontalPolicy()), horizontal);
    QCOMPARE(int(w->sizePolicy().verticalPolicy()), vertical);
}

void UsbTabFormTest::sizesMarginsAndAlignments()
{
    Kit kit;
    // As built, before any window shows it.
    QCOMPARE(kit.tab->size(), QSize(855, 569));

    // QWIDGETSIZE_MAX is Qt's default maximum size, so comparing with it checks that no maximum
    // width was set.
    const int unlimited = QWIDGETSIZE_MAX;
    // browse_btn is pinned to exactly 25 wide, while browsCollection_btn only has a 25 maximum and
    // may shrink.
    const QList<std::tuple<const char*, int, int>> widths = {
        // name, minimum width, maximum width
        {"startFreq_txt", 0, 50},   {"stopFreq_txt", 0, 50},        {"ramptime_txt", 0, 50},
        {"numSamples_txt", 0, 200}, {"rf_power_btn", 0, 2000},      {"sweepType_gbx", 0, 2000},
        {"browse_btn", 25, 25},     {"browsCollection_btn", 0, 25},
    };
    for (const auto& w : widths) {
        auto* widget = kit.tab->findChild<QWidget*>(std::get<0>(w));
        QVERIFY2(widget, std::get<0>(w));
        QCOMPARE(widget->minimumWidth(), std::get<1>(w));
        QCOMPARE(widget->maximumWidth(), std::get<2>(w));
    }
    // The setup column is fixed at 300, or at what its texts need where the
    // platform's font is wider.
    auto* setup = kit.child<QTabWidget>("setup_tab");
    // Equal minimum and maximum widths make the setup column fixed-width, so it neither grows nor
    // shrinks with the window.
    QCOMPARE(setup->minimumWidth(), setup->maximumWidth());
    QVERIFY(setup->minimumWidth() >= setup->minimumSizeHint().width());
    // With a minimum size hint of 280 the width must be exactly 300; with a hint of 320 any fixed
    // width of at least 320 passes, and only the two checks above apply.
    if (setup->minimumSizeHint().width() <= 300)
        QCOMPARE(setup->minimumWidth(), 300);
    // The plot pages: at least 400 wide, and never narrower than their zoom
    // rows need.
    auto* plots = kit.child<QTabWidget>("plot_tab");
    // The plot pages have no maximum width, so they take every extra pixel the window gets.
    QCOMPARE(plots->maximumWidth(), unlimited);
    QVERIFY(plots->minimumWidth() >= 400);
    QVERIFY(plots->minimumWidth() >= plots->minimumSizeHint().width());
    // Same rule as the setup column: exactly 400 while the zoom rows fit in 400, otherwise at
    // least their minimum size hint.
    if (plots->minimumSizeHint().width() <= 400)
        QCOMPARE(plots->minimumWidth(), 400);

    // Top margins on the data-collection grid and on the row holding startCapture_btn.
    QCOMPARE(kit.tab->findChild<QLayout*>("gridLayout_8")->contentsMargins().top(), 16);
    QCOMPARE(kit.tab->findChild<QLayout*>("horizontalLayout_3")->contentsMargins().top(), 10);

    QCOMPARE(kit.child<QLineEdit>("numSamples_txt")->alignment(), Qt::AlignCenter);
    QCOMPARE(kit.child<QLabel>("label_2")->alignment(), Qt::AlignCenter);
    QCOMPARE(kit.child<QLabel>("label_9")->alignment(), Qt::AlignCenter);

    // Separators: horizontal lines, the one under "RF Power" plain.
    for (const char* name : {"line", "line_2", "line_3", "line_5", "line_6"})
        QCOMPARE(kit.child<QFrame>(name)->frameShape(), QFrame::HLine);
    QCOMPARE(kit.child<QFrame>("line")->frameShadow(), QFrame::Plain);
}

void UsbTabFormTest::opensOnFirstPages()
{
    Kit kit;
    // The form's object name, which sizePolicies() uses to address the form itself.
    QCOMPARE(kit.tab->objectName(), QString("QVKUSBTab"));
    QCOMPARE(kit.tab->windowTitle(), QString("Form"));

    auto* plots = kit.child<QTabWidget>("plot_tab");
    QStringList plotPages;
    // Collects the tab captions in page order.
    for (int i = 0; i < plots->count(); ++i)
        plotPages << plots->tabText(i);
    QCOMPARE(plotPages,
             QStringList({"Raw Data", "Spectrum", "Range", "Doppler", "Raw Vs. Time",
                          "Frequency/Range/Velocity Vs Time"}));
    // Index 0 means the Raw Data page is the one showing when the form opens.
    QCOMPARE(plots->currentIndex(), 0);

    auto* setup = kit.child<QTabWidget>("setup_tab");
    QStringList setupPages;
    for (int i = 0; i < setup->count(); ++i)
        setupPages << setup->tabText(i);
    QCOMPARE(setupPages, QStringList({"Radar Setup", "Data Collection", "Help"}));
    // The setup column opens on Radar Setup.
    QCOMPARE(setup->currentIndex(), 0);

    QVERIFY(kit.child<QRadioButton>("twoWayCont_rdbtn")->isChecked());
    QVERIFY(kit.child<QRadioButton>("setRangeAxis_rdbn")->isChecked());
    QVERIFY(kit.child<QCheckBox>("saveData_ckbx")->isChecked());
    // isHidden reports an explicit hide, so it holds before the form is shown and means the box
    // stays hidden when the form appears.
    QVERIFY(kit.child<QCheckBox>("subtractAverage_ckbx")->isHidden());
    // Being checkable lets the continuous-capture button stay pressed between its start and stop
    // clicks.
    QVERIFY(kit.child<QPushButton>("continuousCapture_btn")->isCheckable());
    QCOMPARE(kit.child<QLineEdit>("numSamples_txt")->alignment(), Qt::AlignCenter);

    // The four sweep types form one group, in the order the page adds them.
    QVERIFY(kit.tab->sweepGroup);
    // buttons() returns the group's buttons in the order they were added to it.
    QList<QAbstractButton*> group = kit.tab->sweepGroup->buttons();
    QStringList names;
    for (QAbstractButton* b : group)
        names << b->objectName();
    QCOMPARE(names,
             QStringList({"twoWayCont_rdbtn", "twoWaySingle_rdbtn", "oneWaySingle_rdbtn",
                          "continuousWave_rdbtn"}));
}

void UsbTabFormTest::zoomBoxesStartChecked()
{
    Kit kit;
    // Two axis boxes for each of the six plot pages.
    const char* boxes[] = {"rawPlot_zoomX",  "rawPlot_zoomY",   "specPlot_zoomX",
                           "specPlot_zoomY", "rangePlot_zoomX", "rangePlot_zoomY",
                           "doppler_zoomX",  "doppler_zoomY",   "rawTime_zoomX",
                           "rawTime_zoomY",  "freqVtime_zoomX", "freqVtime_zoomY"};
    for (const char* name : boxes) {
        auto* box = kit.child<QCheckBox>(name);
        QVERIFY2(box, name);
        QVERIFY2(box->isChecked(), name);
    }
    // The label beside each page's zoom row; cells_data places label_17 to label_27 in the zoom
    // rows of the six plot grids.
    const QString note("NOTE: at least one axis must be checked in order to zoom");
    for (const char* name :
         {"label_17", "label_19", "label_21", "label_23", "label_25", "label_27"})
        QCOMPARE(kit.child<QLabel>(name)->text(), note);
}

void UsbTabFormTest::helpTexts()
{
    Kit kit;
    // Each expected text is split over adjacent literals that the compiler joins, so its spacing,
    // including the double spaces and trailing spaces, must match the label exactly.
    const QList<QPair<const char*, QString>> help = {
        {"label_28",
         "- You can Zoom using your mouse's scrole wheel.  Zooming can be restricted to either the "
         "X, "
         "Y, or both Axes by using the Zoom Options below the plots"},
        {"label_29",
         "- 2 Pulse Clutter Cancellation can be Enabled/Disabled by checking or unchecking the 2 "
         "Pulse "
         "Clutter Cancellation check box on the Radar Setup tab. Enabing 2 Pulse Cancellation "
         "subtracts "
         "the previous capture from the current capture.  This effectively removes all static "
         "objects "
         "from the radar data. "},
        {"label_30", "- To collect doppler data, the Sweep type must be set to Continuous Wave."},
        {"label_31",
         "- Previously collected data can be loaded by clicking the load data button.  Multiple "
         "data "
         "files can be loaded by selecting multiple files from the file explorer window. when "
         "multiple "
         "files are selected the data is loaded alphanumerically (from a0 to z9). All data files "
         "should "
         "be the same size in order to load correctly. "},
        {"label_32",
         "- There are known issues when rescaling color maps (Vs Time plots) while continuously "
         "collecting.  To avoid these issues, please stop collecting before scaling the color "
         "bar."},
    };
    for (const auto& h : help) {
        auto* label = kit.child<QLabel>(h.first);
        QCOMPARE(label->text(), h.second);
        // Word wrap keeps these long texts within the fixed width of the setup column.
        QVERIFY(label->wordWrap());
    }
}

void UsbTabFormTest::returnInSampleCountCollects()
{
    Kit kit;
    // Gives the fake device a canned reply to the frame query: 31 groups of four 'F' characters,
    // ending in a newline.
    kit.device->replies["CAPT:FRAM?\n"] = {QByteArray(31 * 4, 'F') + "\n"};
    auto* count = kit.child<QLineEdit>("numSamples_txt");
    // The count typed in before Return is the value expected in the CAPT:FRAM command below.
    count->setText("62");
    QTest::keyClick(count, Qt::Key_Return);

    // The expected calls in order: open the kit's resource, set the frame count to the typed 62,
    // query three times, close.
    QStringList collect{"viOpen " + kitResource, "viPrintf CAPT:FRAM 62\n"};
    for (int i = 0; i < 3; ++i)
        collect << query("CAPT:FRAM?\n");
    collect << "viClose";
    // The whole sequence is compared, so an extra, missing or reordered call fails the case.
    QCOMPARE(kit.calls(), collect);
    // 93 is three times 31, the three queries times the four-character groups in each canned
    // reply.
    QCOMPARE(kit.tab->samples.size(), 93);
    QCOMPARE(kit.tab->samples.first(), 2.5);
}

void UsbTabFormTest::setupColumnKeepsItsWidth()
{
    Kit kit;
    auto* setup = kit.child<QTabWidget>("setup_tab");
    auto* plots = kit.child<QTabWidget>("plot_tab");
    // Resizing before showing means the first layout pass already runs at 1000 by 600.
    kit.tab->resize(1000, 600);
    kit.tab->show();
    // Waiting for the window to be exposed makes the widths read next come from a real layout
    // pass.
    QVERIFY(QTest::qWaitForWindowExposed(kit.tab));
    const int width = setup->width();
    QVERIFY(width >= 300);
    // Nothing on the column is cut off.
    QVERIFY(width >= setup->minimumSizeHint().width());
    // Kept so the growth of the plot pages can be measured after the next resize.
    const int plotWidth = plots->width();

    // Widens the window by 400 pixels.
    kit.tab->resize(1400, 700);
    // QTRY_COMPARE keeps processing events until the relayout has run; the plot pages must gain
    // all 400 pixels because the setup column's width is fixed.
    QTRY_COMPARE(plots->width(), plotWidth + 400);
    QCOMPARE(setup->width(), width);
    QVERIFY(plots->width() >= 400);
}

// Creates the application object the widgets need and runs every private slot in declaration
// order; the .moc include follows because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(UsbTabFormTest)
#include "test_usbtabform.moc"
