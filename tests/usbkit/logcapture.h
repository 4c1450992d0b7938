// Collects the debug lines written while it lives, instead of printing them,
// so that a test can check the exact lines and their order.
#ifndef KC_TESTS_LOGCAPTURE_H
#define KC_TESTS_LOGCAPTURE_H

#include <QStringList>
#include <QtGlobal>

class LogCapture {
public:
    LogCapture()
    {
        lines().clear();
        m_previous = qInstallMessageHandler(handler);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList taken()
    {
        const QStringList l = lines();
        lines().clear();
        return l;
    }

private:
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        lines().append(msg);
    }
    QtMessageHandler m_previous = nullptr;
};

#endif
