/*
 * Checks the USB kit search and the main window it fills, against devices scripted in a
 * ScriptedProvider behind a visa::SessionBackend. search() installs that backend, builds a
 * MainWindow and invokes its configureUSB slot by name. The window it returns is kept in the
 * member and deleted in cleanup(), which then flushes deferred deletions before clearing the call
 * log and the backend. Tests that record VISA calls attach a QStringList with visa::setCallLog and
 * pass it through withSessionNames, so expected logs read "rm1", "list1" and "dev1" instead of raw
 * handles. Other tests call the parsing helpers, or run discovery on a resource manager opened
 * directly, with no window.
 */
#include "app/deviceconnectionselector.h"
#include "app/mainwindow.h"
#include "app/usbsearch.h"
#include "calllog.h"
#include "scriptedprovider.h"
#include "usbkit/qvkusbtab.h"

#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>

using visa::ScriptedProvider;

namespace {
// The identity query written to each candidate; scripted devices key their replies by this exact
// text, newline included.
const QByteArray idn = "*IDN?\n";

// Builds a resource name with the serial as fourth field, e.g. kitName("K1") gives
// "USB0::0x2A8D::0x0017::K1::INSTR"; the model argument fills the third field.
QString kitName(const QString& serial, const QString& model = "0x0017")
{
    return QString("USB0::0x2A8D::%1::%2::INSTR").arg(model, serial);
}

// The VISA call log with each session number replaced by what it is: "rm1",
// "list1", "dev1", "dev2", ... numbered in the order they were handed out, so
// a call made on the wrong session shows. A failed open hands out 0, which
// stays a number.
QStringList withSessionNames(const QStringList& log)
{
    QHash<QString, QString> names;
    QHash<QString, int> counts;
    QStringList out;
    for (const QString& line : log) {
        QStringList words = line.split(' ');
        const int arrow = words.indexOf("->");
        // Only a call whose word after "->" is a nonzero handle hands out a name; "viOpen rm1 X ->
        // 0" keeps its 0.
        if (arrow >= 0 && arrow + 1 < words.size() && words.at(arrow + 1) != "0") {
            // The kind comes from the call that returned the handle: the resource manager, a find
            // list, or any other call counted as a device open.
            const QString kind = line.startsWith("viOpenDefaultRM") ? "rm"
                : line.startsWith("viFindRsrc")                     ? "list"
                                                                    : "dev";
            // Counters are per kind, so the first two device opens become dev1 and dev2; a handle
            // value handed out again is renamed, overwriting its old name.
            names.insert(words.at(arrow + 1), kind + QString::number(++counts[kind]));
        }
        // Every word equal to a known handle is replaced, so later calls on that session, such as
        // viClose, show its name too.
        for (QString& w : words)
            w = names.value(w, w);
        out << words.join(' ');
    }
    return out;
}
} // namespace

class UsbSearchTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void resourceNames_data();
    void resourceNames();
    void identities_data();
    void identities();
    void discoveryWithoutAWindow_data();
    void discoveryWithoutAWindow();

    void callsInOrder();
    void pagesFollowTheRules();
    void noKitShowsPlaceholder_data();
    void noKitShowsPlaceholder();
    void repeatedSearchKeepsOnePagePerKit();
    void chooserStartsSearch();
    void windowGrowsToShowThePages();
    void chooserForm();
    void closingTheChooserEndsTheRun();
    void errorLine();
    void stoppedPollingIsSaidOnce_data();
    void stoppedPollingIsSaidOnce();

private:
    MainWindow* search(const std::shared_ptr<ScriptedProvider>& provider);
    // Null when no backend is installed or it is not a SessionBackend; callers use it only after
    // one has been installed.
    visa::SessionBackend* sessions()
    {
        return dynamic_cast<visa::SessionBackend*>(visa::backend());
    }
    QTabWidget* tabs(MainWindow* w) { return w->findChild<QTabWidget*>("activityTabs_tab"); }
    QStringList labels(MainWindow* w);
    // Returns the last visible DeviceConnectionSelector among the top-level widgets, or null when
    // none is shown.
    static DeviceConnectionSelector* visibleChooser();

    MainWindow* window = nullptr;
};

void UsbSearchTest::initTestCase()
{
    // The button images live in the shell's library; the program registers them in main().
    Q_INIT_RESOURCE(images);
}

// Reset before each test so cleanup() deletes only a window this test made; deleting null does
// nothing.
void UsbSearchTest::init()
{
    window = nullptr;
}

// The window goes first and deferred deletions are flushed, so objects queued with deleteLater are
// gone before the call log and backend are cleared for the next test.
void UsbSearchTest::cleanup()
{
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    visa::setCallLog(nullptr);
    visa::setBackend(nullptr);
}

// The backend must be in place before MainWindow is built, since the search run by configureUSB
// goes through it.
MainWindow* UsbSearchTest::search(const std::shared_ptr<ScriptedProvider>& provider)
{
    visa::setBackend(std::make_unique<visa::SessionBackend>(provider));
    window = new MainWindow;
    QMetaObject::invokeMethod(window, "configureUSB");
    return window;
}

DeviceConnectionSelector* UsbSearchTest::visibleChooser()
{
    DeviceConnectionSelector* chooser = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<DeviceConnectionSelector*>(top))
            if (c->isVisible())
                chooser = c;
    return chooser;
}

QStringList UsbSearchTest::labels(MainWindow* w)
{
    QStringList l;
    for (int i = 0; i < tabs(w)->count(); ++i)
        l << tabs(w)->tabText(i);
    return l;
}

// The third field is the model code: 0x0017, 0x17 and 17 all pass, while 0x0018 or a non-number
// does not. The fourth field is the serial, so "USB0::1::0x17::SN6" passes with SN6, and three
// fields give no serial and no match.
void UsbSearchTest::resourceNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("mayBeKit");
    QTest::addColumn<QString>("serial");
    QTest::newRow("0x0017") << "USB0::0x2A8D::0x0017::SN1::0::INSTR" << true << "SN1";
    QTest::newRow("0x17") << "USB0::0x2A8D::0x17::SN2::INSTR" << true << "SN2";
    QTest::newRow("no prefix") << "USB0::0x2A8D::17::SN3::INSTR" << true << "SN3";
    QTest::newRow("0x0018") << "USB0::0x2A8D::0x0018::SN4::INSTR" << false << "SN4";
    QTest::newRow("not a number") << "USB0::0x2A8D::zz::SN5::INSTR" << false << "SN5";
    QTest::newRow("exactly four fields") << "USB0::1::0x17::SN6" << true << "SN6";
    QTest::newRow("three fields") << "USB0::0x2A8D::0x17" << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("empty serial") << "USB0::1::0x17::::INSTR" << true << "";
}

void UsbSearchTest::resourceNames()
{
    QFETCH(QString, name);
    QFETCH(bool, mayBeKit);
    QFETCH(QString, serial);
    const usbsearch::ResourceFields f = usbsearch::parseResourceName(name);
    QCOMPARE(usbsearch::mayBeKit(f), mayBeKit);
    QCOMPARE(f.serialNumber, serial);
}

// The rows show the reply split at commas, the second field being the model and the fourth the
// firmware: line feeds are dropped ("a\nb\n" gives "ab"), fields after the fourth are ignored, and
// the model keeps trailing spaces. A leading space, lower case or another maker rejects the reply
// while still filling the fields; fewer than four fields leave both empty.
void UsbSearchTest::identities_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("isKit");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("firmware");
    QTest::newRow("kit") << "QVK,VRM47250,123,1.1.0\n"
                         << true << "VRM47250"
                         << "1.1.0";
    QTest::newRow("longer model") << "QVK,VRM47250B ,123,2.0" << true << "VRM47250B "
                                  << "2.0";
    QTest::newRow("line feeds inside") << "QVK,VRM47250,1,a\nb\n"
                                       << true << "VRM47250"
                                       << "ab";
    QTest::newRow("extra fields") << "QVK,VRM47250,1,fw,more" << true << "VRM47250"
                                  << "fw";
    QTest::newRow("leading space") << "QVK, VRM47250,1,fw" << false << " VRM47250"
                                   << "fw";
    QTest::newRow("lower case") << "QVK,vrm47250,1,fw" << false << "vrm47250"
                                << "fw";
    QTest::newRow("other instrument") << "ACME,DMM,1,fw" << false << "DMM"
                                      << "fw";
    QTest::newRow("three fields") << "QVK,VRM47250,1" << false << ""
                                  << "";
    QTest::newRow("nothing") << "" << false << ""
                             << "";
}

void UsbSearchTest::identities()
{
    QFETCH(QString, reply);
    QFETCH(bool, isKit);
    QFETCH(QString, model);
    QFETCH(QString, firmware);
    const usbsearch::Identity id = usbsearch::parseIdentity(reply);
    QCOMPARE(usbsearch::isKit(id), isKit);
    QCOMPARE(id.model, model);
    QCOMPARE(id.firmware, firmware);
}

void UsbSearchTest::discoveryWithoutAWindow_data()
{
    QTest::addColumn<QStringList>("resources");  // "name|identity reply"; no reply: never answers
    QTest::addColumn<QStringList>("listed");     // what findUsbResources returns
    QTest::addColumn<QStringList>("identities"); // askIdentity of each listed name
    QTest::newRow("nothing") << QStringList() << QStringList() << QStringList();
    QTest::newRow("serial and GPIB are not listed")
        << QStringList{"ASRL1::INSTR", kitName("K1") + "|QVK,VRM47250,X,1.1.0\n", "GPIB0::7::INSTR"}
        << QStringList{kitName("K1")} << QStringList{"QVK,VRM47250,X,1.1.0\n"};
    // A mute kit yields an empty string and a 300-character reply is read as its first 255; the
    // listed order is the provider's order, B before A.
    QTest::newRow("library order, a mute kit and an over-long reply")
        << QStringList{kitName("B"), kitName("A") + "|" + QString(300, 'x')}
        << QStringList{kitName("B"), kitName("A")} << QStringList{QString(), QString(255, 'x')};
}

void UsbSearchTest::discoveryWithoutAWindow()
{
    QFETCH(QStringList, resources);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, identities);
    auto p = std::make_shared<ScriptedProvider>();
    for (const QString& r : resources) {
        // The text before '|' names the device; only rows with a '|' get an identity reply, and
        // the others never answer.
        ScriptedProvider::Device& d = p->add(r.section('|', 0, 0));
        if (r.contains('|'))
            d.replies[idn] = {r.section('|', 1).toLatin1()};
    }
    visa::setBackend(std::make_unique<visa::SessionBackend>(p));
    ViSession rm = VI_NULL;
    // A resource manager opened directly, with no MainWindow, is handed to the helpers.
    QCOMPARE(viOpenDefaultRM(&rm), VI_SUCCESS);
    QCOMPARE(usbsearch::findUsbResources(rm), listed);
    QStringList got;
    for (const QString& name : listed)
        got << usbsearch::askIdentity(rm, name);
    QCOMPARE(got, identities);
    // The find list and every device session are closed again.
    QCOMPARE(sessions()->openHandleCount(), 1);
    // Closing it here leaves no handle open for the next test.
    viClose(rm);
}

// Three devices, one with model code 0x0018: the find list is walked and closed before any device
// is opened, and each kit is opened, asked, read and closed before the next one.
void UsbSearchTest::callsInOrder()
{
    auto p = std::make_shared<ScriptedProvider>();
    p->add(kitName("K1")).replies[idn] = {"QVK,VRM47250,X,1.1.0\n"};
    p->add(kitName("OTHER", "0x0018"));
    p->add(kitName("K2")).replies[idn] = {"QVK,VRM47250,X,1.0\n"};
    QStringList log;
    visa::setCallLog(&log);
    search(p);
    visa::setCallLog(nullptr);

    QCOMPARE(withSessionNames(log),
             QStringList({
                 "viOpenDefaultRM -> rm1",
                 "viFindRsrc rm1 USB?* -> list1",
                 "viFindNext list1",
                 "viFindNext list1",
                 "viClose list1",
                 "viOpen rm1 " + kitName("K1") + " -> dev1",
                 "viPrintf dev1 *IDN?\n",
                 "viScanf dev1 %255t",
                 "viClose dev1",
                 "viOpen rm1 " + kitName("K2") + " -> dev2",
                 "viPrintf dev2 *IDN?\n",
                 "viScanf dev2 %255t",
                 "viClose dev2",
             }));
    // The 0x0018 device is filtered out by its name alone and never opened.
    QCOMPARE(p->device(kitName("OTHER", "0x0018"))->opens, 0);
    // Only the resource manager stays open, for the pages.
    QCOMPARE(sessions()->openHandleCount(), 1);
}

// Eight resources, of which only AAA, LONG and BBB pass: another maker, a three-field name, a
// reply without firmware, a mute device and a failed open are all left out, and the pages keep the
// listed order.
void UsbSearchTest::pagesFollowTheRules()
{
    auto p = std::make_shared<ScriptedProvider>();
    p->add(kitName("AAA")).replies[idn] = {"QVK,VRM47250,IGNORED,1.1.0\n"};
    p->add(kitName("DMM")).replies[idn] = {"ACME,DMM100,1,2\n"};
    p->add("USB0::0x2A8D::0x17").replies[idn] = {"QVK,VRM47250,X,1\n"}; // too few fields
    p->add(kitName("SHORT")).replies[idn] = {"QVK,VRM47250,X"};         // reply too short
    p->add(kitName("MUTE"));                                            // never answers
    p->add(kitName("GONE")).openStatus = VI_ERROR_RSRC_NFOUND;
    p->add(kitName("LONG")).replies[idn] = {"QVK,VRM47250  ,1," + QByteArray(400, 'f')};
    p->add(kitName("BBB", "0x17")).replies[idn] = {"QVK,VRM47250,X,v2\n"};

    MainWindow* w = search(p);
    QCOMPARE(labels(w), QStringList({"SN:AAA", "SN:LONG", "SN:BBB"}));
    QCOMPARE(w->statusBar()->currentMessage(), QString("3 device(s) found"));
    QCOMPARE(w->deviceCount, 3);

    auto* first = qobject_cast<QVKUSBTab*>(tabs(w)->widget(0));
    QVERIFY(first);
    QCOMPARE(first->serialNumber, QString("AAA"));
    QCOMPARE(first->firmware, QString("1.1.0"));
    QCOMPARE(first->model, QString("VRM47250"));
    QCOMPARE(first->resourceName, kitName("AAA"));
    QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));
    // After the search only the first page polls its settings.
    QVERIFY(first->refreshTimer->isActive());

    auto* longOne = qobject_cast<QVKUSBTab*>(tabs(w)->widget(1));
    QCOMPARE(longOne->model, QString("VRM47250  "));
    // The reply is read as 255 characters, so the firmware is what remains after the 17-character
    // prefix "QVK,VRM47250  ,1,": 255 - 17 = 238.
    QCOMPARE(longOne->firmware.size(), 255 - int(strlen("QVK,VRM47250  ,1,")));
    QVERIFY(!longOne->refreshTimer->isActive());

    // Every page hears every page change.
    auto* third = qobject_cast<QVKUSBTab*>(tabs(w)->widget(2));
    // Showing the window and switching to the third page moves polling there: the third page's
    // timer runs and the first page's stops.
    w->show();
    tabs(w)->setCurrentIndex(2);
    QVERIFY(third->refreshTimer->isActive());
    QVERIFY(!first->refreshTimer->isActive());

    // A page that loses its kit makes the window search again.
    p->device(kitName("LONG"))->replies[idn] = {"gone"};
    QStringList log;
    visa::setCallLog(&log);
    emit longOne->connectionLost();
    visa::setCallLog(nullptr);
    // Names are assigned afresh for this log, so a new find over USB resources has to appear in
    // it.
    QVERIFY(withSessionNames(log).contains("viFindRsrc rm1 USB?* -> list1"));
    QCOMPARE(labels(w), QStringList({"SN:AAA", "SN:BBB"}));
}

// The opened column lists the resources the search actually opens: the 0x0018 kit is skipped by
// name, while DMM, MUTE and SHORT are opened and then rejected.
void UsbSearchTest::noKitShowsPlaceholder_data()
{
    QTest::addColumn<QStringList>("resources"); // "name|identity reply"; no reply: never answers
    QTest::addColumn<QStringList>("opened");    // the resources the search opens, in order
    QTest::newRow("no resource at all") << QStringList() << QStringList();
    QTest::newRow("no USB resource")
        << QStringList{"ASRL1::INSTR", "GPIB0::7::INSTR"} << QStringList();
    QTest::newRow("another instrument")
        << QStringList{kitName("DMM") + "|ACME,DMM100,1,2\n"} << QStringList{kitName("DMM")};
    QTest::newRow("other model code, a mute kit and a short reply")
        << QStringList{kitName("K18", "0x0018") + "|QVK,VRM47250,X,1\n", kitName("MUTE"),
                       kitName("SHORT") + "|QVK,VRM47250,X"}
        << QStringList{kitName("MUTE"), kitName("SHORT")};
}

void UsbSearchTest::noKitShowsPlaceholder()
{
    QFETCH(QStringList, resources);
    QFETCH(QStringList, opened);
    auto p = std::make_shared<ScriptedProvider>();
    for (const QString& r : resources) {
        ScriptedProvider::Device& d = p->add(r.section('|', 0, 0));
        if (r.contains('|'))
            d.replies[idn] = {r.section('|', 1).toLatin1()};
    }
    QStringList log;
    visa::setCallLog(&log);
    // The search must print this debug line; ignoreMessage also keeps it out of the test output.
    QTest::ignoreMessage(QtDebugMsg, "No Devices Found");
    MainWindow* w = search(p);
    visa::setCallLog(nullptr);

    // With no kit, a single centred label page titled "N/A" stands in, and the status line reads
    // "Not connected".
    QCOMPARE(labels(w), QStringList({"N/A"}));
    auto* label = qobject_cast<QLabel*>(tabs(w)->widget(0));
    QVERIFY(label);
    QCOMPARE(label->text(), QString("No devices were found"));
    QCOMPARE(label->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    QCOMPARE(w->statusBar()->currentMessage(), QString("Not connected"));
    QCOMPARE(w->deviceCount, 0);

    // Each device opened was closed again, and the resource manager was closed
    // last: nothing is left open.
    const QStringList calls = withSessionNames(log);
    // Unlike a search that finds a kit, the resource manager is closed too, as the last call,
    // which leaves zero handles open.
    QCOMPARE(calls.first(), QString("viOpenDefaultRM -> rm1"));
    QCOMPARE(calls.last(), QString("viClose rm1"));
    QStringList opens, closes;
    // Each device open is matched with a close: the opened names are checked in order against the
    // row, and the device closes by their count.
    for (const QString& c : calls) {
        if (c.startsWith("viOpen rm1 "))
            opens << c.section(' ', 2, 2);
        if (c.startsWith("viClose dev"))
            closes << c;
    }
    QCOMPARE(opens, opened);
    QCOMPARE(closes.size(), opened.size());
    QCOMPARE(sessions()->openHandleCount(), 0);

    // No chooser is left visible after a USB search that found no kit.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<DeviceConnectionSelector*>(top))
            QVERIFY(!top->isVisible());
}

// Two searches in a row replace the page rather than adding one; the old page, marked
// delete-on-close, is gone once deferred deletions are flushed.
void UsbSearchTest::repeatedSearchKeepsOnePagePerKit()
{
    auto p = std::make_shared<ScriptedProvider>();
    p->add(kitName("ONE")).replies[idn] = {"QVK,VRM47250,X,1\n"};
    MainWindow* w = search(p);
    QPointer<QWidget> oldPage = tabs(w)->widget(0);
    auto* refresh = w->findChild<QPushButton*>("connected_devices_refresh_btn");
    QCOMPARE(refresh->text(), QString("Search For Connected Devices"));
    refresh->click();
    refresh->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(labels(w), QStringList({"SN:ONE"}));
    QVERIFY(oldPage.isNull()); // the old page closed itself
    QCOMPARE(w->statusBar()->currentMessage(), QString("1 device(s) found"));

    // The kit goes away: the count text stays, one placeholder page.
    p->device(kitName("ONE"))->replies[idn] = {"nothing"};
    QTest::ignoreMessage(QtDebugMsg, "No Devices Found");
    QTest::ignoreMessage(QtDebugMsg, "No Devices Found");
    refresh->click();
    refresh->click();
    QCOMPARE(labels(w), QStringList({"N/A"}));
    QCOMPARE(w->statusBar()->currentMessage(), QString("1 device(s) found"));
}

// Without configureUSB the new window stays hidden and the chooser is shown; pressing its USB
// button shows the window, hides the chooser and runs the search.
void UsbSearchTest::chooserStartsSearch()
{
    auto p = std::make_shared<ScriptedProvider>();
    p->add(kitName("ONE")).replies[idn] = {"QVK,VRM47250,X,1\n"};
    visa::setBackend(std::make_unique<visa::SessionBackend>(p));
    window = new MainWindow;
    QCOMPARE(window->windowTitle(), QString("VRM47250 Control GUI"));
    QVERIFY(!window->isVisible());
    DeviceConnectionSelector* chooser = visibleChooser();
    QVERIFY(chooser);
    QCOMPARE(chooser->windowTitle(), QString("Connection Setup"));
    chooser->findChild<QPushButton*>("usb_btn")->click();
    QVERIFY(window->isVisible());
    QVERIFY(!chooser->isVisible());
    QCOMPARE(labels(window), QStringList({"SN:ONE"}));
}

// The first search sizes the window: the page gets its size hint width, up to the screen width
// less 100, and the window is larger than the screen only where its minimum size hint demands it.
void UsbSearchTest::windowGrowsToShowThePages()
{
    auto p = std::make_shared<ScriptedProvider>();
    p->add(kitName("ONE")).replies[idn] = {"QVK,VRM47250,X,1\n"};
    search(p);
    const QSize screen = window->screen()->availableGeometry().size();
    const QSize least = window->minimumSizeHint();
    QWidget* page = tabs(window)->widget(0);
    // The page gets the room it asks for, as far as the screen has it, and
    // never less than it needs.
    QVERIFY2(page->width() >= qMin(page->sizeHint().width(), screen.width() - 100),
             qPrintable(QStringLiteral("page %1 wide").arg(page->width())));
    QVERIFY(window->width() <= qMax(screen.width(), least.width()));
    QVERIFY(window->height() <= qMax(screen.height(), least.height()));

    // A window the user made larger stays as large after another search.
    const QSize larger = window->size() + QSize(60, 40);
    window->resize(larger);
    QMetaObject::invokeMethod(window, "on_connected_devices_refresh_btn_clicked");
    QCOMPARE(window->size(), larger);
}

// Checks the chooser on its own: the label texts by object name, and the picture each button
// draws.
void UsbSearchTest::chooserForm()
{
    DeviceConnectionSelector chooser;
    QCOMPARE(chooser.windowTitle(), QString("Connection Setup"));
    const QList<QPair<QString, QString>> texts = {
        {"label", "How is your QVK connected?"},
        {"msg_lbl", "Select connection type from above."},
        {"label_2", "Bluetooth"},
        {"label_3", "USB"},
    };
    for (const auto& t : texts) {
        auto* label = chooser.findChild<QLabel*>(t.first);
        QVERIFY2(label, qPrintable(t.first));
        QCOMPARE(label->text(), t.second);
    }
    // Each button shows a picture that is really there: the style sheet names a
    // compiled-in PNG that loads.
    const QList<QPair<QString, QString>> buttons = {
        {"usb_btn", ":/Images/usb-512.png"},
        {"bluetooth_btn", ":/Images/170px-Bluetooth.svg.png"},
    };
    for (const auto& b : buttons) {
        auto* button = chooser.findChild<QPushButton*>(b.first);
        QVERIFY2(button, qPrintable(b.first));
        QVERIFY(button->text().isEmpty());
        // Captures the path inside url(...) of the style sheet's border-image, which must be the
        // expected resource.
        const QRegularExpressionMatch url =
            QRegularExpression("border-image: url\\(([^)]*)\\);").match(button->styleSheet());
        QVERIFY2(url.hasMatch(), qPrintable(button->styleSheet()));
        QCOMPARE(url.captured(1), b.second);
        // Reading the resource itself proves it is compiled in, is a PNG and is at least 64 pixels
        // on each side.
        QImageReader reader(b.second);
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(b.second + ": " + reader.errorString()));
        QVERIFY(image.width() >= 64 && image.height() >= 64);
    }
}

void UsbSearchTest::closingTheChooserEndsTheRun()
{
    // Every time a main window is shown, from its construction on.
    struct ShowCounter : QObject {
        int count = 0;
        bool eventFilter(QObject* watched, QEvent* e) override
        {
            if (e->type() == QEvent::Show && qobject_cast<MainWindow*>(watched))
                ++count;
            return false;
        }
    } shows;
    // Installed on the application, the filter sees events for every object, including windows
    // made after this point.
    qApp->installEventFilter(&shows);

    // As main() runs it: the window made, then the event loop until the last window closes.
    window = new MainWindow;
    DeviceConnectionSelector* chooser = visibleChooser();
    QVERIFY(chooser);
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // Queued with zero delay, so the chooser closes only once exec() below is running.
    QTimer::singleShot(0, chooser, &QWidget::close);
    // Quits after five seconds as a fallback; if this timer is still pending afterwards, exec()
    // returned on its own when the chooser closed.
    QTimer stuck; // the run did not end by itself
    stuck.setSingleShot(true);
    connect(&stuck, &QTimer::timeout, qApp, &QCoreApplication::quit);
    stuck.start(5000);
    const int result = QApplication::exec();
    qApp->removeEventFilter(&shows);

    QVERIFY2(stuck.isActive(), "the run went on after the chooser closed");
    // A result of 0 and one lastWindowClosed show that the run ended normally; a show count of
    // zero means the main window was never shown.
    QCOMPARE(result, 0);
    QCOMPARE(lastClosed.count(), 1);
    QCOMPARE(shows.count, 0);
    QVERIFY(!window->isVisible());
}

void UsbSearchTest::errorLine()
{
    // showError puts a timestamped line on the status bar: two two-digit numbers in brackets, then
    // "ERROR: ", the text and a newline.
    window = new MainWindow;
    window->showError("port not opened!");
    const QString text = window->statusBar()->currentMessage();
    QVERIFY2(QRegularExpression("^\\[\\d\\d:\\d\\d\\] ERROR: port not opened!\\n$")
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
}

void UsbSearchTest::stoppedPollingIsSaidOnce_data()
{
    QTest::addColumn<QByteArray>("rf"); // the reply to "POWE:RF?"; empty: none (time-out)
    QTest::addColumn<QString>("said");  // on the status line, after the time and "ERROR: "
    // The expected text names the page's label and model, the query, and the reply without its
    // newline; with no reply it gives the VI_ERROR_TMO code number instead.
    QTest::newRow("bad reply")
        << QByteArray("2\n")
        << "SN:K1 (VRM47250): settings no longer polled: \"POWE:RF?\" answered \"2\" "
           "(Bad POWE:RF response); the next command or capture resumes it";
    QTest::newRow("no reply")
        << QByteArray()
        << "SN:K1 (VRM47250): settings no longer polled: \"POWE:RF?\" got no reply "
           "(Read Error: Code "
            + QString::number(VI_ERROR_TMO) + "); the next command or capture resumes it";
}

void UsbSearchTest::stoppedPollingIsSaidOnce()
{
    // A kit whose settings refresh fails: polling stops, as it always did,
    // and the status line says so, naming the kit and its reply, once.
    QFETCH(QByteArray, rf);
    QFETCH(QString, said);
    auto p = std::make_shared<ScriptedProvider>();
    ScriptedProvider::Device& kit = p->add(kitName("K1"));
    kit.replies[idn] = {"QVK,VRM47250,X,1.0\n"};
    // An empty rf scripts no reply, so the query times out.
    if (!rf.isEmpty())
        kit.replies["POWE:RF?\n"] = {rf};
    MainWindow* w = search(p);
    w->show();
    auto* page = qobject_cast<QVKUSBTab*>(tabs(w)->widget(0));
    QVERIFY(page);
    QVERIFY(page->refreshTimer->isActive());

    const QRegularExpression line("^\\[\\d\\d:\\d\\d\\] ERROR: (.*)\\n$");
    // Waits up to three seconds for the refresh to fail and report; the timer must be stopped by
    // then.
    QTRY_VERIFY_WITH_TIMEOUT(line.match(w->statusBar()->currentMessage()).hasMatch(), 3000);
    QCOMPARE(line.match(w->statusBar()->currentMessage()).captured(1), said);
    QVERIFY(!page->refreshTimer->isActive());

    // Polling started again (the page shown anew) and failing the same way
    // is not said again.
    w->statusBar()->showMessage("other text");
    // Each exchange opens the device, so a rise in opens shows that the restarted poll ran.
    const int opens = kit.opens;
    tabs(w)->setCurrentIndex(0);
    // Invoked by name as if the tabs had changed, which restarts polling on the current page.
    QMetaObject::invokeMethod(page, "tabsChanged");
    QTRY_VERIFY_WITH_TIMEOUT(kit.opens > opens, 3000);
    QVERIFY(!page->refreshTimer->isActive());
    QCOMPARE(w->statusBar()->currentMessage(), QString("other text"));

    // The next exchange that succeeds starts polling again; a pass that
    // succeeds, then one that fails, is said again.
    page->findChild<QPushButton*>("start_btn")->click();
    QVERIFY(page->refreshTimer->isActive());
    // With every settings query answered, a poll succeeds; two more opens show it ran, with the
    // timer still active and nothing reported.
    kit.replies["POWE:RF?\n"] = {"1\n"};
    kit.replies["SWEEP:FREQSTOP?\n"] = {"24.2\n"};
    kit.replies["SWEEP:FREQSTAR?\n"] = {"24\n"};
    kit.replies["SWEEP:RAMPTIME?\n"] = {"1\n"};
    kit.replies["SWEEP:TYPE?\n"] = {"2\n"};
    QTRY_VERIFY_WITH_TIMEOUT(kit.opens > opens + 2, 3000);
    QVERIFY(page->refreshTimer->isActive());
    QCOMPARE(w->statusBar()->currentMessage(), QString("other text"));
    // Putting the first failure back must report it again with the same text, because a successful
    // pass came in between.
    if (rf.isEmpty())
        kit.replies.remove("POWE:RF?\n");
    else
        kit.replies["POWE:RF?\n"] = {rf};
    QTRY_VERIFY_WITH_TIMEOUT(line.match(w->statusBar()->currentMessage()).hasMatch(), 3000);
    QCOMPARE(line.match(w->statusBar()->currentMessage()).captured(1), said);
}

QTEST_MAIN(UsbSearchTest)
#include "test_usbsearch.moc"
