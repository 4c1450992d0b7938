// The USB kit search: list the USB resources, ask the likely ones who they are,
// and open one page per kit.
#include "app/mainwindow.h"

#include "app/usbsearch.h"
#include "ui_mainwindow.h"
#include "usbkit/qvkusbtab.h"
#include "visa/visa.h"

#include "app/deviceconnectionselector.h"

#include <QDebug>
#include <QLabel>
#include <QStatusBar>

// True when any kit page holds a dialog; false when there are no pages.
bool MainWindow::kitPageHoldsDialog() const
{
    for (const QVKUSBTab* tab : kitTabs) {
        if (tab->holdsDialog())
            return true;
    }
    return false;
}

void MainWindow::searchUsbKits()
{
    ViSession rm = VI_NULL;
    viOpenDefaultRM(&rm);

    // The loop runs over a copy because removeAll changes kitTabs; afterwards the list is empty.
    for (QVKUSBTab* tab : QList<QVKUSBTab*>(kitTabs))
        kitTabs.removeAll(tab);
    ui->activityTabs_tab->clear();
    deviceCount = 0;
    // A label left by an earlier search that found nothing is deleted once control returns to the
    // event loop.
    if (placeholderPage)
        placeholderPage->deleteLater();

    // The name is checked before any kit is opened, so only candidates are asked who they are. For
    // example, "USB0::0x1234::0x17::SN01::INSTR" has model code 0x17 and serial "SN01", so it is
    // asked; it counts as a kit only if its reply's model field begins with the kit prefix.
    const QStringList names = usbsearch::findUsbResources(rm);
    for (const QString& name : names) {
        const usbsearch::ResourceFields fields = usbsearch::parseResourceName(name);
        if (!usbsearch::mayBeKit(fields))
            continue;
        const usbsearch::Identity id = usbsearch::parseIdentity(usbsearch::askIdentity(rm, name));
        if (!usbsearch::isKit(id))
            continue;

        ++deviceCount;
        // A timeout of 0 keeps the count shown until another message replaces it.
        statusBar()->showMessage(QString::number(deviceCount) + QStringLiteral(" device(s) found"),
                                 0);

        // Every page gets the same resource manager session, so that session stays open while
        // pages exist.
        QVKUSBTab* tab = new QVKUSBTab(rm, name, id.firmware, id.model, fields.serialNumber, 0);
        tab->setAttribute(Qt::WA_DeleteOnClose);
        kitTabs.append(tab);
        ui->activityTabs_tab->addTab(tab, QStringLiteral("SN:%1").arg(fields.serialNumber));
        connect(ui->activityTabs_tab, SIGNAL(currentChanged(int)), tab, SLOT(tabsChanged()));
        connect(this, SIGNAL(closing()), tab, SLOT(closeTab()));
        connect(tab, SIGNAL(connectionLost()), this, SLOT(connectionLost()));
        // Queued: the page's code after its dialog runs before the search
        // replaces the page.
        connect(tab, SIGNAL(dialogsClosed()), this, SLOT(kitDialogsClosed()), Qt::QueuedConnection);
        connect(tab, &QVKUSBTab::errorReported, this, &MainWindow::showError);
    }

    // With no kit found, a label is the only page and the session is closed, because no page holds
    // it.
    if (kitTabs.isEmpty()) {
        qDebug() << "No Devices Found";
        QLabel* label = new QLabel(QStringLiteral("No devices were found"));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        ui->activityTabs_tab->addTab(label, QStringLiteral("N/A"));
        placeholderPage = label;
        viClose(rm);
    } else {
        kitTabs.first()->restartRefreshTimer();
        growToFitPages();
    }

    connectionSelector->close();
}
