#include "app/mainwindow.h"

#include "app/deviceconnectionselector.h"
#include "app/interactiveserialio.h"
#include "app/qmserialsetup.h"
#include "ui_mainwindow.h"

#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("VRM47250 Control GUI"));
    port = nullptr;
    serialSetup = nullptr;
    deviceCount = 0;

    connectionSelector = new DeviceConnectionSelector(0);
    connectionSelector->show();
    connect(connectionSelector, SIGNAL(bluetoothClicked()), this, SLOT(configureBT()));
    connect(connectionSelector, SIGNAL(usbClicked()), this, SLOT(configureUSB()));

    statusBar()->showMessage(QStringLiteral("Not connected"), 0);

    // The console exists from the start; it becomes the "I/O" page once the
    // Bluetooth link is open.
    console = new InteractiveSerialIO(0);
    connect(console, SIGNAL(sendMsg(QString)), this, SLOT(sendMsg(QString)));
    connect(this, SIGNAL(msgReceived(QByteArray)), console, SLOT(showReceivedText(QByteArray)));
}

MainWindow::~MainWindow()
{
    delete ui;
    // The chooser has no parent; it goes with the window that made it.
    delete connectionSelector;
    // So do the COM-port chooser, the console (a page of the tab widget once
    // the link is open, parentless before) and the port, which closes as it goes.
    delete serialSetup;
    delete console;
    // Closing reports nothing more to a window that is going.
    if (port)
        port->disconnect(this);
    if (link)
        link->disconnect(this);
    delete port;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a fixed signature
void MainWindow::showError(QString message)
{
    statusBar()->showMessage(
        QStringLiteral("[") + QTime::currentTime().toString(QStringLiteral("hh:mm"))
            + QStringLiteral("] ") + QStringLiteral("ERROR: ") + message + QStringLiteral("\n"),
        0);
}

void MainWindow::configureUSB()
{
    show();
    searchUsbKits();
}


void MainWindow::on_connected_devices_refresh_btn_clicked()
{
    closeKitPagesAndSearch();
}

void MainWindow::connectionLost()
{
    closeKitPagesAndSearch();
}

void MainWindow::closeKitPagesAndSearch()
{
    // A page deleted under a dialog it runs takes the dialog with it, and the
    // page's code after the dialog runs on a deleted page.
    if (kitPageHoldsDialog()) {
        searchPending = true;
        return;
    }
    searchPending = false;
    emit closing();
    searchUsbKits();
}

void MainWindow::kitDialogsClosed()
{
    if (searchPending)
        closeKitPagesAndSearch();
}

void MainWindow::growToFitPages()
{
    // The window starts small for the chooser's sake; a kit page squeezed into
    // its minimum size hides plot tabs and texts. Never shrink what the user set.
    QSize wanted = sizeHint();
    // A tab widget asks for little room for its tab bar and scrolls the rest;
    // at the window's first size every page title shows in full.
    for (const QTabWidget* tabs : findChildren<QTabWidget*>()) {
        if (!tabs->isVisibleTo(this) || !tabs->usesScrollButtons())
            continue;
        const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tabs);
        wanted.rwidth() +=
            qMax(0, tabs->tabBar()->sizeHint().width() + frame - tabs->sizeHint().width());
    }
    if (const QScreen* s = screen())
        wanted = wanted.boundedTo(s->availableGeometry().size());
    resize(wanted.expandedTo(size()));
}
