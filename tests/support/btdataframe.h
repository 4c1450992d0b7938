// A DATA reply as the Bluetooth kit sends it, for tests of the link and the
// page: "DATA:", the sample count in two bytes (the page does not read it),
// big-endian 16-bit ADC codes, ":END\r\n".
#ifndef KC_TEST_BTDATAFRAME_H
#define KC_TEST_BTDATAFRAME_H

#include <QByteArray>
#include <QVector>

inline QByteArray dataFrame(const QVector<quint16>& codes)
{
    QByteArray f("DATA:");
    f.append(char(codes.size() >> 8)).append(char(codes.size() & 0xff));
    for (quint16 c : codes)
        f.append(char(c >> 8)).append(char(c & 0xff));
    return f + ":END\r\n";
}

#endif
