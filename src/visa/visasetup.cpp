#include "visasetup.h"

#include "externalbackend.h"
#include "simprovider.h"

#include <QtGlobal>

namespace visa {

QString installFromEnvironment()
{
    const QString library = qEnvironmentVariable("QVK_VISA_LIBRARY");
    if (!library.isEmpty()) {
        QString error;
        std::unique_ptr<ExternalBackend> b = ExternalBackend::load(library, &error);
        if (!b) {
            setBackend(nullptr);
            return error;
        }
        setBackend(std::move(b));
        return QString();
    }
    if (qEnvironmentVariableIsSet("QVK_SIMULATED_KITS")) {
        const QString text = qEnvironmentVariable("QVK_SIMULATED_KITS");
        bool ok = false;
        const int n = text.trimmed().toInt(&ok);
        if (!ok || n < 1 || n > 8) {
            setBackend(nullptr);
            return QStringLiteral("QVK_SIMULATED_KITS must be a number from 1 to 8, not \"%1\"")
                .arg(text);
        }
        setBackend(std::make_unique<SessionBackend>(std::make_shared<SimulatedKitsProvider>(n)));
        return QString();
    }
    setBackend(nullptr);
    return QString();
}

} // namespace visa
