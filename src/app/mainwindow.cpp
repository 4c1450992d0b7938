#include "mainwindow.h"

#include "deviceconnectionselector.h"
#include "ui_mainwindow.h"

#include <QStatusBar>
#include <QTime>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("VRM47250 Control GUI"));
    port = nullptr;
    deviceCount = 0;

    connectionSelector = new DeviceConnectionSelector(0);
    connectionSelector->show();
    connect(connectionSelector, SIGNAL(bluetoothClicked()), this, SLOT(configureBT()));
    connect(connectionSelector, SIGNAL(usbClicked()), this, SLOT(configureUSB()));

    statusBar()->showMessage(QStringLiteral("Not connected"), 0);
}

MainWindow::~MainWindow()
{
    delete ui;
    // The chooser has no parent; it goes with the window that made it.
    delete connectionSelector;
}

void MainWindow::showError(QString message)
{
    statusBar()->showMessage(QStringLiteral("[") + QTime::currentTime().toString(QStringLiteral("hh:mm"))
                                 + QStringLiteral("] ") + QStringLiteral("ERROR: ") + message
                                 + QStringLiteral("\n"),
                             0);
}

void MainWindow::configureUSB()
{
    show();
    searchUsbKits();
}

void MainWindow::configureBT()
{
    show();
}

void MainWindow::on_connected_devices_refresh_btn_clicked()
{
    emit closing();
    searchUsbKits();
}

void MainWindow::connectionLost()
{
    emit closing();
    searchUsbKits();
}
