#ifndef KC_QVKUSBTAB_H
#define KC_QVKUSBTAB_H

#include "visa.h"

#include <QTimer>
#include <QWidget>

// The page for one USB kit.
class QVKUSBTab : public QWidget {
    Q_OBJECT
public:
    QVKUSBTab(ViSession rm, QString resourceName, QString firmware, QString model,
              QString serialNumber, QWidget* parent = 0);
    ~QVKUSBTab() override;

    // Stops the refresh timer if it runs, then starts it.
    void restartRefreshTimer();

    QTimer* refreshTimer = nullptr;
    ViSession rm;
    QString resourceName;
    QString firmware;
    QString model;
    QString serialNumber;

signals:
    void connectionLost();

public slots:
    void tabsChanged();
    void closeTab();
};

#endif
