#include "app/mainwindow.h"
#include "visa/visasetup.h"

#ifdef KC_HAVE_BTPTY
#include "app/qmserialsetup.h"
#include "kitsim/btpty.h"
#endif

#include <QApplication>
#include <QDebug>

#include <memory>

int main(int argc, char* argv[])
{
    Q_INIT_RESOURCE(images);
    QApplication app(argc, argv);
    const QString visaProblem = visa::installFromEnvironment();

#ifdef KC_HAVE_BTPTY
    // QVK_SIMULATED_BT=1: a simulated Bluetooth kit on a pseudo-terminal, listed
    // first in the COM-port chooser. It outlives the window, so the port closes
    // before the kit goes.
    std::unique_ptr<kitsim::BtPtyServer> simulatedBt;
    QString btProblem;
    const QString simulateBt = qEnvironmentVariable("QVK_SIMULATED_BT");
    if (!simulateBt.isEmpty() && simulateBt != QLatin1String("0")
        && simulateBt != QLatin1String("1"))
        btProblem =
            QStringLiteral("QVK_SIMULATED_BT=%1 not understood: use 1 or 0").arg(simulateBt);
    if (simulateBt == QLatin1String("1")) {
        simulatedBt.reset(new kitsim::BtPtyServer());
        if (simulatedBt->start()) {
            qDebug().noquote() << QStringLiteral("simulated Bluetooth kit on ")
                    + simulatedBt->portName();
            QMserialSetup::setExtraPorts(QStringList() << simulatedBt->portName());
        } else {
            btProblem =
                QStringLiteral("simulated Bluetooth kit not started: ") + simulatedBt->error();
        }
    }
#endif

    MainWindow w(0);
    if (!visaProblem.isEmpty()) {
        qWarning().noquote() << visaProblem;
        w.showError(visaProblem);
    }
#ifdef KC_HAVE_BTPTY
    if (!btProblem.isEmpty()) {
        qWarning().noquote() << btProblem;
        w.showError(btProblem);
    }
#endif
    // w goes before app: locals are destroyed in reverse order.
    return app.exec();
}
