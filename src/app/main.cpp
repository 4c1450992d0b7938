#include "mainwindow.h"
#include "visasetup.h"

#include <QApplication>
#include <QDebug>

int main(int argc, char* argv[])
{
    Q_INIT_RESOURCE(images);
    QApplication app(argc, argv);
    const QString visaProblem = visa::installFromEnvironment();

    MainWindow w(0);
    if (!visaProblem.isEmpty()) {
        qWarning().noquote() << visaProblem;
        w.showError(visaProblem);
    }
    // w goes before app: locals are destroyed in reverse order.
    return app.exec();
}
