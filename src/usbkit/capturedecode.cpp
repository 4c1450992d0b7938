/*
 * Turns a kit frame's hexadecimal text into volts, keeps a rolling history of captures with an
 * optional mean, and subtracts the previous frame for clutter cancellation. decodeSamples reads
 * the text four characters at a time through readGroup. updateCaptureHistory changes the history
 * and *samples in place, while cancelClutter returns a new vector.
 */
#include "usbkit/capturedecode.h"

#include <QDebug>
#include <cmath>

namespace capture {

namespace {

int hexDigit(ushort c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One group of up to four characters as an unsigned hexadecimal number,
// read as Qt reads "0x" followed by the group; 0 when it is not one.
uint readGroup(const QChar* group, int length, bool* ok)
{
    uint code = 0;
    for (int i = 0; i < length; ++i) {
        const int d = hexDigit(group[i].unicode());
        if (d < 0) {
            // Anything but plain digits (white space around them, say) takes
            // Qt's own reading.
            return (QStringLiteral("0x") + QString(group, length)).toUInt(ok, 16);
        }
        // Digits build most significant first, e.g. "1a3F" gives 1*4096 + 10*256 + 3*16 + 15 =
        // 6719.
        code = code * 16 + uint(d);
    }
    *ok = true;
    return code;
}

void logHistorySize(int size)
{
    qDebug().noquote() << QStringLiteral("Cap History Size: ") + QString::number(size);
}

} // namespace

QVector<double> decodeSamples(const QString& frame, int* unreadable)
{
    QVector<double> volts;
    volts.reserve((frame.size() + 3) / 4);
    int bad = 0;
    const QChar* text = frame.constData();
    for (int offset = 0; offset < frame.size(); offset += 4) {
        bool ok = false;
        // A 10-character frame gives groups of 4, 4 and 2 characters.
        const uint code = readGroup(text + offset, qMin(4, frame.size() - offset), &ok);
        if (!ok)
            ++bad;
        // An unreadable group still adds a sample, so the result always holds (size + 3) / 4
        // values.
        volts.append(codeToVolts(code));
    }
    if (unreadable)
        *unreadable = bad;
    return volts;
}

void updateCaptureHistory(QList<QVector<double>>* history, QVector<double>* samples, bool average,
                          bool subtract)
{
    logHistorySize(history->size());
    // After a refill the history holds ten frames, the trim drops one and the prepend brings it
    // back to ten.
    if (history->isEmpty() || samples->size() != history->first().size()) {
        history->clear();
        for (int i = 0; i < historyLength; ++i)
            history->append(QVector<double>(samples->size(), 0.0));
    }
    if (history->size() > historyLength - 1)
        history->removeAt(historyLength - 1);
    logHistorySize(history->size());
    history->prepend(*samples);

    if (!average)
        return;
    const int n = history->first().size();
    double* s = samples->data();
    for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        for (const QVector<double>& frame : *history)
            sum += frame[j];
        // The sum is divided by historyLength, so zero frames left by a restart pull the mean
        // toward zero.
        const double mean = sum / historyLength;
        s[j] = subtract ? s[j] - mean : mean;
    }
}

QVector<double> cancelClutter(const QVector<double>& samples, const QVector<double>& previous,
                              bool cancellation)
{
    // A previous frame of another length, such as an empty one, leaves samples as they are.
    if (!cancellation || previous.size() != samples.size())
        return samples;
    QVector<double> w(samples.size());
    for (int i = 0; i < samples.size(); ++i)
        w[i] = samples[i] - previous[i];
    return w;
}

} // namespace capture
