// Both kit pages in the real main window, as the user first sees them and in a
// window made smaller: every label, radio button, check box and push button
// gets the room its text asks for, on every page of both tab widgets.
#include "app/mainwindow.h"
#include "app/qmserialsetup.h"
#include "btkit/zr7710bt_tab.h"
#include "kitsim/btpty.h"
#include "usbkit/qvkusbtab.h"
#include "visa/sessionbackend.h"
#include "visa/simprovider.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {

QTabWidget* tabWidget(QWidget* page, const char* name)
{
    return page->findChild<QTabWidget*>(QLatin1String(name));
}

// The text a widget shows, for the report.
QString textOf(const QWidget* w)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    return QString();
}

// Widgets of the page on show whose text is cut: narrower or lower than
// their size hint asks (a word-wrapped label: lower than its text needs at
// the width it has).
QStringList clipped(QWidget* page)
{
    QStringList cut;
    const QList<QWidget*> all = page->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!w->isVisible() || textOf(w).isEmpty() || w->window() != page->window())
            continue;
        if (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w))
            continue;
        const QSize hint = w->sizeHint();
        auto* label = qobject_cast<QLabel*>(w);
        bool whole;
        if (label && label->wordWrap()) {
            whole = w->height() >= label->heightForWidth(w->width());
        } else if (qobject_cast<QPushButton*>(w) && w->maximumWidth() < hint.width()) {
            // A button the form keeps narrow ("..."): the style's least button
            // width is not asked for, only room for the text within the frame.
            const int frame = 2 * w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
            whole = w->width() >= w->fontMetrics().horizontalAdvance(textOf(w)) + frame
                && w->height() >= hint.height();
        } else {
            whole = w->width() >= hint.width() && w->height() >= hint.height();
        }
        if (!whole)
            cut << QStringLiteral("%1 \"%2\": %3x%4 of %5x%6")
                       .arg(w->objectName(), textOf(w))
                       .arg(w->width())
                       .arg(w->height())
                       .arg(hint.width())
                       .arg(label && label->wordWrap() ? label->heightForWidth(w->width())
                                                       : hint.height());
    }
    return cut;
}

// Every page of the settings column and of the plots in turn.
QStringList clippedOnAnyPage(QWidget* page)
{
    QStringList cut;
    QTabWidget* setup = tabWidget(page, "setup_tab");
    QTabWidget* plots = tabWidget(page, "plot_tab");
    const int setupPage = setup->currentIndex();
    const int plotPage = plots->currentIndex();
    for (int s = 0; s < setup->count(); ++s) {
        setup->setCurrentIndex(s);
        for (int p = 0; p < plots->count(); ++p) {
            plots->setCurrentIndex(p);
            QCoreApplication::processEvents();
            for (const QString& c : clipped(page)) {
                const QString where = setup->tabText(s) + QStringLiteral(" / ") + plots->tabText(p)
                    + QStringLiteral(": ") + c;
                if (!cut.contains(where))
                    cut << where;
            }
        }
    }
    setup->setCurrentIndex(setupPage);
    plots->setCurrentIndex(plotPage);
    return cut;
}

} // namespace

class PageFitTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void usbPageTextsWhole_data();
    void usbPageTextsWhole();
    void btPageTextsWhole_data();
    void btPageTextsWhole();

private:
    void checkAt(QWidget* page, const QSize& windowSize);

    MainWindow* window = nullptr;
    std::unique_ptr<kitsim::BtPtyServer> btKit;
};

void PageFitTest::cleanup()
{
    delete window;
    window = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    visa::setBackend(nullptr);
    QMserialSetup::setExtraPorts({});
    btKit.reset();
}

void PageFitTest::checkAt(QWidget* page, const QSize& windowSize)
{
    if (windowSize.isValid())
        window->resize(windowSize);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    // KC_SCREENSHOT_DIR=<folder>: a picture of the window as tested, for a
    // person to look at (run under a real X server for the real fonts).
    const QString shots = qEnvironmentVariable("KC_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        const QString name =
            QStringLiteral("%1/%2-%3.png")
                .arg(shots, QString::fromLatin1(QTest::currentTestFunction()),
                     QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(window->grab().save(name));
    }
    QStringList cut = clippedOnAnyPage(page);
    // Where the screen has the room, the window's first size shows every
    // page title of both tab widgets.
    const QSize screen = window->screen()->availableGeometry().size();
    if (!windowSize.isValid() && window->width() < screen.width()) {
        for (const char* name : {"setup_tab", "plot_tab"}) {
            QTabBar* bar = tabWidget(page, name)->tabBar();
            if (bar->width() < bar->sizeHint().width())
                cut << QStringLiteral("%1 titles: %2 of %3")
                           .arg(QLatin1String(name))
                           .arg(bar->width())
                           .arg(bar->sizeHint().width());
        }
    }
    QVERIFY2(
        cut.isEmpty(),
        qPrintable(
            QStringLiteral("window %1x%2, cut texts:\n").arg(window->width()).arg(window->height())
            + cut.join('\n')));
}

void PageFitTest::usbPageTextsWhole_data()
{
    QTest::addColumn<QSize>("windowSize"); // invalid: as the search leaves it
    QTest::newRow("initial size") << QSize();
    QTest::newRow("1024x700") << QSize(1024, 700);
}

void PageFitTest::usbPageTextsWhole()
{
    QFETCH(QSize, windowSize);
    visa::setBackend(std::make_unique<visa::SessionBackend>(
        std::make_shared<visa::SimulatedKitsProvider>(1, 3)));
    window = new MainWindow;
    QMetaObject::invokeMethod(window, "configureUSB");
    QWidget* page = window->findChild<QTabWidget*>("activityTabs_tab")->widget(0);
    QVERIFY(qobject_cast<QVKUSBTab*>(page));
    checkAt(page, windowSize);
}

void PageFitTest::btPageTextsWhole_data()
{
    usbPageTextsWhole_data();
}

void PageFitTest::btPageTextsWhole()
{
    QFETCH(QSize, windowSize);
    btKit = std::make_unique<kitsim::BtPtyServer>();
    if (!btKit->start())
        QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + btKit->error()));
    QMserialSetup::setExtraPorts({btKit->portName()});
    window = new MainWindow;
    QMetaObject::invokeMethod(window, "configureBT");
    QPushButton* connect = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = w->findChild<QPushButton*>(QStringLiteral("connect_btn")))
            connect = b;
    QVERIFY(connect);
    connect->click();
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Connected over BT"));
    QWidget* page = window->findChild<QTabWidget*>("activityTabs_tab")->widget(0);
    QVERIFY(qobject_cast<zr7710bt_tab*>(page));
    checkAt(page, windowSize);
}

QTEST_MAIN(PageFitTest)
#include "test_pagefit.moc"
