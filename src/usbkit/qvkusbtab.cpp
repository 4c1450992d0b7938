#include "qvkusbtab.h"

#include <QLabel>
#include <QVBoxLayout>

QVKUSBTab::QVKUSBTab(ViSession rm, QString resourceName, QString firmware, QString model,
                     QString serialNumber, QWidget* parent)
    : QWidget(parent),
      rm(rm),
      resourceName(std::move(resourceName)),
      firmware(std::move(firmware)),
      model(std::move(model)),
      serialNumber(std::move(serialNumber))
{
    refreshTimer = new QTimer(this);
    refreshTimer->setSingleShot(true);
    refreshTimer->setInterval(1000);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(this->model + QStringLiteral("  ") + this->firmware, this));
}

QVKUSBTab::~QVKUSBTab() = default;

void QVKUSBTab::restartRefreshTimer()
{
    if (refreshTimer->isActive())
        refreshTimer->stop();
    refreshTimer->start();
}

void QVKUSBTab::tabsChanged()
{
    refreshTimer->stop();
    if (isVisible())
        refreshTimer->start();
}

void QVKUSBTab::closeTab()
{
    refreshTimer->stop();
    close();
    deleteLater();
}
