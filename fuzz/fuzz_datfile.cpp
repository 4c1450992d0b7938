// Recordings for the range-Doppler batch, as load_dat_file takes them once
// read: a few in turn through one processor, since each one's size is
// judged against the largest one loaded before it.

#include "dsp/adcdataprocessing.h"
#include "fuzzsupport.h"

#include <QtGlobal>

#include <cstring>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&)
{ }

// Little-endian signed 16-bit words, read without Qt.
QVector<double> reference(const QByteArray& bytes)
{
    QVector<double> samples;
    for (int i = 0; i + 1 < bytes.size(); i += 2) {
        const uint16_t u = uint16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
        int16_t s;
        std::memcpy(&s, &u, sizeof s);
        samples.append(s);
    }
    return samples;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every refused recording writes a debug line; at fuzzing speed they
    // only slow the run down.
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    ADCdataProcessing processing;
    quint32 largest = 0;
    for (int file = 0; file < 4 && !in.empty(); ++file) {
        // Lengths in units of two bytes reach both sides of the 50-byte rule.
        const QByteArray bytes = in.take(size_t(in.byte()) * 2 + (in.byte() & 1));
        const QVector<double> samples =
            processing.load_dat_bytes(bytes, QStringLiteral("recording.dat"));

        const quint32 s = quint32(bytes.size());
        bool accepted = s % 2 == 0;
        if (accepted) {
            largest = qMax(largest, s);
            accepted = s + 50 >= largest;
        }
        FUZZ_CHECK(processing.largestFileSize == largest);
        if (accepted) {
            FUZZ_CHECK(samples == reference(bytes));
            FUZZ_CHECK(processing.lastLoadError().isEmpty());
        } else {
            FUZZ_CHECK(samples == QVector<double>{-1.0});
            FUZZ_CHECK(processing.lastLoadError().startsWith(QStringLiteral("recording.dat: ")));
        }
    }
    return 0;
}
