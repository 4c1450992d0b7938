// The Bluetooth kit page's form: the widgets other code finds by name, where
// each sits, its texts (typos included), the values and states it opens with,
// and its Return-key bindings.
#include "btkit/zr7710bt_tab.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

#include <qcustomplot.h>

using Cell = QList<int>; // row, column, row span, column span

// One page object serves every slot, and Qt Test runs the slots in their declared order. A slot
// that changes a widget, such as the Return-key clicks in returnKeys, changes it for every slot
// after it.
class BtPageFormTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void widgets_data();
    void widgets();
    void sweepTypes();
    void page();
    void plotPages();
    void setupPages();
    void nestedLayouts();
    void returnKeys_data();
    void returnKeys();

private:
    // The form's own widget of that name, not one of the page's dialogs.
    QWidget* formWidget(const QString& name) const;
    // Returns null when formWidget finds no widget or several widgets with that name, and also
    // when the one it finds is not a T, because qobject_cast yields null for the wrong class.
    template <typename T> T* child(const char* name) const
    {
        return qobject_cast<T*>(formWidget(QLatin1String(name)));
    }
    Cell cellOf(const char* layout, QObject* item) const;

    // Created in initTestCase and deleted in cleanupTestCase, so it lives across every test
    // function and every data row.
    zr7710bt_tab* tab = nullptr;
};

void BtPageFormTest::initTestCase()
{
    // It has no parent, so the page is its own window. formWidget depends on this: w->window()
    // equals tab for widgets laid out inside the page, but not for widgets that sit in separate
    // top-level windows parented to it.
    tab = new zr7710bt_tab(nullptr);
}

void BtPageFormTest::cleanupTestCase()
{
    delete tab;
}

// findChildren searches recursively, so every descendant with the name is gathered first. Only
// those whose window is the page are kept. The result is the single match; zero matches or two or
// more give null, so a duplicated name fails at the caller's QVERIFY rather than checking the
// wrong widget.
QWidget* BtPageFormTest::formWidget(const QString& name) const
{
    QList<QWidget*> found;
    for (QWidget* w : tab->findChildren<QWidget*>(name))
        if (w->window() == tab)
            found << w;
    return found.size() == 1 ? found.first() : nullptr;
}

// Finds the grid by object name anywhere under the page, then walks its direct items. An item
// matches when it is the widget itself or a nested layout, so horizontalLayout_2 can be located as
// well as buttons. For example, setFreqs_btn spanning two rows gives {2, 3, 2, 1}. A missing grid,
// or an item that is not directly in it, returns an empty list, which never equals the expected
// four numbers.
Cell BtPageFormTest::cellOf(const char* layout, QObject* item) const
{
    auto* grid = tab->findChild<QGridLayout*>(QLatin1String(layout));
    if (!grid)
        return {};
    for (int i = 0; i < grid->count(); ++i) {
        QLayoutItem* it = grid->itemAt(i);
        if (it->widget() == item || it->layout() == item) {
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            return {row, column, rowSpan, columnSpan};
        }
    }
    return {};
}

void BtPageFormTest::widgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<Cell>("cell");
    QTest::addColumn<QString>("text"); // null: not checked
    QTest::addColumn<bool>("fixed");   // size policy fixed both ways
    QTest::addColumn<int>("maxWidth"); // 0: not checked

    // Mirrors the columns so that each widget fits on one line of the table. A nullptr text means
    // the text is not checked, while "" demands an empty text, as for the three frequency and ramp
    // fields.
    struct Row {
        const char* name;
        const char* cls;
        const char* layout;
        Cell cell;
        const char* text;
        bool fixed;
        int maxWidth;
    };
    // Rows 9–10 and row 17, column 1, of control_layout hold nested layouts, not widgets, and
    // nestedLayouts checks them. Each "fixed" of false and each maxWidth of 0 skips that check
    // rather than asserting the opposite.
    const Row rows[] = {
        {"rf_power_btn", "QPushButton", "control_layout", {0, 0, 1, 4}, "RF Power", true, 2000},
        {"line", "QFrame", "control_layout", {1, 0, 1, 4}, nullptr, false, 0},
        {"label_3", "QLabel", "control_layout", {2, 0, 1, 1}, "Start Frequency:", true, 0},
        {"startFreq_txt", "QLineEdit", "control_layout", {2, 1, 1, 1}, "", true, 50},
        {"label_5", "QLabel", "control_layout", {2, 2, 1, 1}, "GHz", true, 0},
        {"setFreqs_btn", "QPushButton", "control_layout", {2, 3, 2, 1}, "Set", true, 0},
        {"label_4", "QLabel", "control_layout", {3, 0, 1, 1}, "Stop Frequecy:", true, 0},
        {"stopFreq_txt", "QLineEdit", "control_layout", {3, 1, 1, 1}, "", true, 50},
        {"label_6", "QLabel", "control_layout", {3, 2, 1, 1}, "GHz", true, 0},
        {"line_2", "QFrame", "control_layout", {4, 0, 1, 4}, nullptr, false, 0},
        {"label_7", "QLabel", "control_layout", {5, 0, 1, 1}, "Ramp TIme:", true, 0},
        {"ramptime_txt", "QLineEdit", "control_layout", {5, 1, 1, 1}, "", true, 50},
        {"label_8", "QLabel", "control_layout", {5, 2, 1, 1}, "ms", true, 0},
        {"setRamp_btn", "QPushButton", "control_layout", {5, 3, 1, 1}, "Set", true, 0},
        {"line_3", "QFrame", "control_layout", {6, 0, 1, 4}, nullptr, false, 0},
        {"sweepType_gbx", "QGroupBox", "control_layout", {7, 0, 1, 4}, "Sweep Type", false, 2000},
        {"line_5", "QFrame", "control_layout", {13, 0, 1, 4}, nullptr, false, 0},
        {"label", "QLabel", "control_layout", {14, 0, 1, 2}, "# of Samples to Collect:", false, 0},
        {"numSamples_txt", "QLineEdit", "control_layout", {14, 2, 1, 2}, "1024", true, 200},
        {"collect_btn",
         "QPushButton",
         "control_layout",
         {15, 0, 1, 4},
         "Collect and Plot",
         false,
         0},
        {"line_6", "QFrame", "control_layout", {16, 0, 1, 4}, nullptr, false, 0},
        {"label_2", "QLabel", "control_layout", {17, 0, 1, 1}, "Save Location:", false, 0},
        {"label_9", "QLabel", "control_layout", {18, 0, 1, 1}, "Save Name:", false, 0},
        {"save_fileName_txt", "QLineEdit", "control_layout", {18, 1, 1, 3}, "data.txt", false, 0},
        {"save_btn", "QPushButton", "control_layout", {19, 0, 1, 4}, "Save Data", false, 0},
        {"continuousCapture_btn",
         "QPushButton",
         "control_layout",
         {20, 0, 1, 4},
         "Start Continuous Capture",
         false,
         0},
        {"twoWayCont_rdbtn",
         "QRadioButton",
         "gridLayout_2",
         {1, 0, 1, 1},
         "2 way sweep Continuous",
         false,
         0},
        {"oneWaySingle_rdbtn",
         "QRadioButton",
         "gridLayout_2",
         {2, 0, 1, 1},
         "1 way sweep, Single",
         false,
         0},
        {"twoWaySingle_rdbtn",
         "QRadioButton",
         "gridLayout_2",
         {1, 1, 1, 2},
         "2 way sweep, Single",
         false,
         0},
        {"continuousWave_rdbtn",
         "QRadioButton",
         "gridLayout_2",
         {2, 1, 1, 2},
         "Continuous Wave",
         false,
         0},
        {"label_12", "QLabel", "gridLayout_8", {0, 0, 1, 1}, "Save Folder:", false, 0},
        {"saveFolderCapture_txt", "QLineEdit", "gridLayout_8", {0, 1, 1, 3}, "Data", false, 0},
        {"browsCollection_btn", "QPushButton", "gridLayout_8", {0, 4, 1, 1}, "...", false, 25},
        {"label_13", "QLabel", "gridLayout_8", {1, 0, 1, 1}, "Save Name:", false, 0},
        {"saveNameCapture_txt", "QLineEdit", "gridLayout_8", {1, 1, 1, 4}, "data.txt", false, 0},
        {"label_10", "QLabel", "gridLayout_8", {2, 0, 1, 1}, "Number of Samples:", false, 0},
        {"numSampleCapture_txt", "QLineEdit", "gridLayout_8", {2, 1, 1, 4}, "1024", false, 0},
        {"label_11", "QLabel", "gridLayout_8", {3, 0, 1, 1}, "Number of Captures:", false, 0},
        {"numCaptures_txt", "QLineEdit", "gridLayout_8", {3, 1, 1, 4}, "10", false, 0},
        {"label_14", "QLabel", "gridLayout_8", {4, 0, 1, 1}, "Collection Interval:", false, 0},
        {"captureInterval_txt", "QLineEdit", "gridLayout_8", {4, 1, 1, 2}, "2", false, 0},
        {"label_15", "QLabel", "gridLayout_8", {4, 3, 1, 2}, "seconds", false, 0},
        {"saveData_ckbx", "QCheckBox", "gridLayout_8", {5, 0, 1, 5}, "Save Data", false, 0},
        {"plot_tab", "QTabWidget", "gridLayout", {0, 7, 2, 1}, nullptr, false, 0},
        {"setup_tab", "QTabWidget", "gridLayout", {0, 6, 1, 1}, nullptr, false, 0},
    };
    // The row is named after the widget, so a failure reports which object broke. A nullptr text
    // becomes a null QString, which is how widgets() tells "skip" from "must be empty".
    for (const Row& r : rows)
        QTest::newRow(r.name) << r.name << r.cls << r.layout << r.cell
                              << (r.text ? QString(r.text) : QString()) << r.fixed << r.maxWidth;
}

// Each row checks the widget's exact class, its grid cell, and then only the optional properties
// that its row asks for.
void BtPageFormTest::widgets()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, layout);
    QFETCH(Cell, cell);
    QFETCH(QString, text);
    QFETCH(bool, fixed);
    QFETCH(int, maxWidth);

    QWidget* w = formWidget(name);
    QVERIFY(w);
    // Compares the exact class name from the meta-object, so a subclass of the expected class
    // fails here.
    QCOMPARE(QString(w->metaObject()->className()), className);
    QCOMPARE(cellOf(qPrintable(layout), w), cell);
    if (!text.isNull()) {
        // The casts are tried in this order. QAbstractButton covers the push, radio and check
        // buttons; a group box has no text, so its title is compared instead.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            QCOMPARE(b->text(), text);
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            QCOMPARE(e->text(), text);
        else if (auto* l = qobject_cast<QLabel*>(w))
            QCOMPARE(l->text(), text);
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            QCOMPARE(g->title(), text);
        else
            QFAIL("no text to compare");
    }
    if (fixed) {
        QCOMPARE(w->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(w->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    }
    if (maxWidth > 0)
        QCOMPARE(w->maximumWidth(), maxWidth);
    // The static_cast depends on the class-name comparison above having passed, since a failed
    // QCOMPARE returns from the function. Every QFrame in the table is a flat horizontal separator
    // line.
    if (className == "QFrame") {
        auto* line = static_cast<QFrame*>(w);
        QCOMPARE(line->frameShape(), QFrame::HLine);
        QCOMPARE(line->frameShadow(), QFrame::Plain);
    }
}

// The radio buttons sit in the group box's own grid, gridLayout_2, whose cells the widgets table
// checks.
void BtPageFormTest::sweepTypes()
{
    QCOMPARE(child<QGroupBox>("sweepType_gbx")->layout()->objectName(),
             QStringLiteral("gridLayout_2"));
    QCOMPARE(child<QGroupBox>("sweepType_gbx")->sizePolicy().horizontalPolicy(),
             QSizePolicy::Preferred);
    QCOMPARE(child<QGroupBox>("sweepType_gbx")->sizePolicy().verticalPolicy(),
             QSizePolicy::Preferred);
    // Until the kit reports its type, the continuous two-way sweep is shown.
    QVERIFY(child<QRadioButton>("twoWayCont_rdbtn")->isChecked());
    // QVERIFY2 names the button that is wrongly checked.
    for (const char* other : {"oneWaySingle_rdbtn", "twoWaySingle_rdbtn", "continuousWave_rdbtn"})
        QVERIFY2(!child<QRadioButton>(other)->isChecked(), other);

    // One group delivers the user's clicks, the buttons in this order.
    const QList<QButtonGroup*> groups = tab->findChildren<QButtonGroup*>();
    // The search is recursive over the whole page, so this demands exactly one QButtonGroup
    // anywhere under it.
    QCOMPARE(groups.size(), 1);
    QStringList names;
    // buttons() lists the buttons in the order they were added to the group. The expected order
    // differs from their grid positions: two-way single comes before one-way single.
    for (QAbstractButton* b : groups.first()->buttons())
        names << b->objectName();
    QCOMPARE(names,
             QStringList({"twoWayCont_rdbtn", "twoWaySingle_rdbtn", "oneWaySingle_rdbtn",
                          "continuousWave_rdbtn"}));
}

void BtPageFormTest::page()
{
    QCOMPARE(tab->objectName(), QStringLiteral("zr7710bt_tab"));
    QCOMPARE(tab->windowTitle(), QStringLiteral("Form"));
    QCOMPARE(tab->size(), QSize(724, 471));
    QCOMPARE(tab->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(tab->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(tab->layout()->objectName(), QStringLiteral("gridLayout"));

    // The spacer under the settings pages.
    auto* grid = tab->findChild<QGridLayout*>("gridLayout");
    // setup_tab occupies (0, 6) and plot_tab spans rows 0–1 at column 7. The spacer therefore
    // fills row 1 of column 6, beside the lower half of the plots.
    QLayoutItem* spacer = grid->itemAtPosition(1, 6);
    // The item must exist and be a spacer before it is dereferenced; spacerItem() is null for a
    // widget or a layout.
    QVERIFY(spacer && spacer->spacerItem());
    // A hint of zero height with a vertical Expanding policy lets the spacer take the spare height
    // under the settings pages.
    QCOMPARE(spacer->spacerItem()->sizeHint(), QSize(20, 0));
    QCOMPARE(spacer->spacerItem()->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(spacer->spacerItem()->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

    // Values the page opens with.
    QCOMPARE(child<QLineEdit>("saveLoc_txt")->text(), QStringLiteral("Data"));
    QCOMPARE(child<QLineEdit>("numSamples_txt")->alignment(), Qt::AlignCenter);
    QVERIFY(child<QCheckBox>("saveData_ckbx")->isChecked());
    auto* continuous = child<QPushButton>("continuousCapture_btn");
    // The continuous-capture button is a toggle that starts released.
    QVERIFY(continuous->isCheckable());
    QVERIFY(!continuous->isChecked());
    // QString comparison treats null and empty as equal, so this passes for either.
    QCOMPARE(child<QPushButton>("rf_power_btn")->styleSheet(), QString());
    QCOMPARE(child<QLabel>("label_2")->alignment(), Qt::AlignCenter);
    QCOMPARE(child<QLabel>("label_9")->alignment(), Qt::AlignCenter);
}

// Each plot page nests a grid inside the page's grid, and the plot sits in the inner one. The
// table lists the pages in tab order.
void BtPageFormTest::plotPages()
{
    auto* plots = child<QTabWidget>("plot_tab");
    QCOMPARE(plots->minimumWidth(), 400);
    QCOMPARE(plots->currentIndex(), 0);

    const struct {
        const char* page;
        const char* title;
        const char* outer;
        const char* inner;
        const char* plot;
    } pages[] = {
        {"tab", "Raw Data", "gridLayout_3", "plot_layout", "rawPlot_wdgt"},
        {"tab_2", "Spectrum", "gridLayout_4", "spectrum_layout", "spectrum_wdgt"},
        {"tab_3", "Range", "gridLayout_5", "range_layout", "rangeSpectrum_wdgt"},
        {"tab_4", "Doppler", "gridLayout_6", "doppler_layout", "dopplerPlot_wdgt"},
    };
    // The loop below indexes pages[] four times, so the count must be checked first.
    QCOMPARE(plots->count(), 4);
    for (int i = 0; i < 4; ++i) {
        QWidget* page = plots->widget(i);
        QCOMPARE(page->objectName(), QString(pages[i].page));
        QCOMPARE(plots->tabText(i), QString(pages[i].title));
        QCOMPARE(page->layout()->objectName(), QString(pages[i].outer));
        // The lookup runs only inside this page, so each page must own its inner layout.
        auto* inner = page->findChild<QGridLayout*>(pages[i].inner);
        QVERIFY(inner);
        // cellOf looks up the outer grid by name across the whole page, so each outer layout name
        // must be unique there.
        QCOMPARE(cellOf(pages[i].outer, inner), (Cell{0, 0, 1, 1}));
        QCOMPARE(inner->sizeConstraint(), QLayout::SetMinimumSize);
        // Each page's one plot sits in its plot layout.
        auto* plot = page->findChild<QCustomPlot*>(pages[i].plot);
        QVERIFY(plot);
        QCOMPARE(cellOf(pages[i].inner, plot), (Cell{0, 0, 1, 1}));
    }
}

// Checks the settings tab's fixed width and its two pages: the radar controls and the
// data-collection form.
void BtPageFormTest::setupPages()
{
    auto* setup = child<QTabWidget>("setup_tab");
    QCOMPARE(setup->currentIndex(), 0);
    QCOMPARE(setup->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(setup->sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
    // One width whatever the window does: 300 pixels, or what its texts need
    // where the font is wider.
    QCOMPARE(setup->minimumWidth(), setup->maximumWidth());
    // Worked example: if the texts need 280 pixels, the width must be exactly 300; if they need
    // 320, the width must be at least 320, and the minimum and maximum must still be equal.
    QVERIFY(setup->minimumWidth() >= setup->minimumSizeHint().width());
    if (setup->minimumSizeHint().width() <= 300)
        QCOMPARE(setup->minimumWidth(), 300);

    QCOMPARE(setup->count(), 2);
    QCOMPARE(setup->widget(0)->objectName(), QStringLiteral("tab_5"));
    QCOMPARE(setup->tabText(0), QStringLiteral("Radar Setup"));
    QCOMPARE(setup->widget(0)->layout()->objectName(), QStringLiteral("gridLayout_7"));
    // control_layout, which holds every widget in the first part of the widgets table, is the
    // single item of the first page's grid.
    QCOMPARE(cellOf("gridLayout_7", tab->findChild<QGridLayout*>("control_layout")),
             (Cell{0, 0, 1, 1}));

    QCOMPARE(setup->widget(1)->objectName(), QStringLiteral("tab_6"));
    QCOMPARE(setup->tabText(1), QStringLiteral("Data Collection"));
    QLayout* collection = setup->widget(1)->layout();
    QCOMPARE(collection->objectName(), QStringLiteral("gridLayout_8"));
    QCOMPARE(collection->contentsMargins().top(), 16);
    // Row 7 lies below the start-collection layout at row 6, so this spacer pushes the collection
    // form upward.
    QLayoutItem* spacer = static_cast<QGridLayout*>(collection)->itemAtPosition(7, 0);
    QVERIFY(spacer && spacer->spacerItem());
    QCOMPARE(spacer->spacerItem()->sizeHint(), QSize(20, 40));
    QCOMPARE(spacer->spacerItem()->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(spacer->spacerItem()->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

// Checks the horizontal layouts nested in grid cells: which cell each takes, and its widgets from
// left to right.
void BtPageFormTest::nestedLayouts()
{
    auto* sweepButtons = tab->findChild<QHBoxLayout*>("horizontalLayout_2");
    QVERIFY(sweepButtons);
    // It spans rows 9 and 10 across all four columns, between the sweep-type box at row 7 and the
    // separator at row 13.
    QCOMPARE(cellOf("control_layout", sweepButtons), (Cell{9, 0, 2, 4}));
    QCOMPARE(sweepButtons->count(), 2);
    // Item order in a horizontal layout is left-to-right order, so the start button must come
    // before the stop button.
    QCOMPARE(sweepButtons->itemAt(0)->widget(), formWidget("start_btn"));
    QCOMPARE(sweepButtons->itemAt(1)->widget(), formWidget("stop_btn"));
    QCOMPARE(child<QPushButton>("start_btn")->text(), QStringLiteral("Start Sweep"));
    QCOMPARE(child<QPushButton>("stop_btn")->text(), QStringLiteral("Stop Sweep"));

    auto* saveFolder = tab->findChild<QHBoxLayout*>("horizontalLayout");
    QVERIFY(saveFolder);
    QCOMPARE(cellOf("control_layout", saveFolder), (Cell{17, 1, 1, 3}));
    QCOMPARE(saveFolder->count(), 2);
    QCOMPARE(saveFolder->itemAt(0)->widget(), formWidget("saveLoc_txt"));
    QCOMPARE(saveFolder->itemAt(1)->widget(), formWidget("browse_btn"));
    QCOMPARE(child<QPushButton>("browse_btn")->text(), QStringLiteral("..."));
    // Equal minimum and maximum widths pin the browse button at 25 pixels whatever the layout
    // offers.
    QCOMPARE(child<QPushButton>("browse_btn")->minimumWidth(), 25);
    QCOMPARE(child<QPushButton>("browse_btn")->maximumWidth(), 25);

    auto* start = tab->findChild<QHBoxLayout*>("horizontalLayout_3");
    QVERIFY(start);
    // Row 6 of the collection grid, under the save-data check box at row 5 and above the spacer at
    // row 7.
    QCOMPARE(cellOf("gridLayout_8", start), (Cell{6, 0, 1, 5}));
    QCOMPARE(start->contentsMargins().top(), 10);
    QCOMPARE(start->count(), 1);
    QCOMPARE(start->itemAt(0)->widget(), formWidget("startCapture_btn"));
    QCOMPARE(child<QPushButton>("startCapture_btn")->text(), QStringLiteral("Start Collection"));
}

// Each row pairs a line edit with the button that Return in it must click. Both frequency fields
// share the one Set button.
void BtPageFormTest::returnKeys_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("button");
    QTest::newRow("sample count collects") << "numSamples_txt"
                                           << "collect_btn";
    QTest::newRow("start frequency sets") << "startFreq_txt"
                                          << "setFreqs_btn";
    QTest::newRow("stop frequency sets") << "stopFreq_txt"
                                         << "setFreqs_btn";
    QTest::newRow("ramp time sets") << "ramptime_txt"
                                    << "setRamp_btn";
}

// A new spy is created for each row, so clicks from an earlier row are not counted. Exactly one
// click is required: a connection made twice would give 2 and fail.
void BtPageFormTest::returnKeys()
{
    QFETCH(QString, field);
    QFETCH(QString, button);
    QSignalSpy clicked(formWidget(button), SIGNAL(clicked()));
    // keyClick delivers the key event straight to the line edit, so the page never needs to be
    // shown or to hold focus.
    QTest::keyClick(formWidget(field), Qt::Key_Return);
    QCOMPARE(clicked.size(), 1);
}

// QTEST_MAIN creates the full application object that the widgets need, unlike the GUI-less main
// of the protocol test.
QTEST_MAIN(BtPageFormTest)
#include "test_btpageform.moc"
