#ifndef KC_DSP_ADCDATAPROCESSING_H
#define KC_DSP_ADCDATAPROCESSING_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

// Spectrum operations shared by both kit pages, and a small offline
// range-Doppler processor for recorded ADC data. The spectrum operations keep
// no state in the object, so any instance serves. All operations are slots so
// that they can also be invoked by name; they run synchronously and emit
// their signals from within the call.
class ADCdataProcessing : public QObject {
    Q_OBJECT
public:
    explicit ADCdataProcessing(QObject* parent = nullptr);

    // Registers the vector types the slots and signals carry; the constructor
    // calls it, and it may be called any number of times.
    static void registerMetaTypes();

    // Largest file size in bytes load_dat_file has accepted; only grows.
    quint32 largestFileSize = 0;
    // The pulse range_doppler correlates every pulse with.
    QVector<double> referencePulse;

    // Why the last load_dat_file returned [-1]; empty after a successful
    // load. Tells a failure from a recording of the one sample -1.
    QString lastLoadError() const { return loadError; }
    // The checks and decoding of load_dat_file for a recording already in
    // memory; the name only goes into the messages. Emits no status.
    QVector<double> load_dat_bytes(const QByteArray& bytes, const QString& filename);

signals:
    // Percent done, during and at the end of range_doppler.
    void progress(int prog);
    // Phase texts of load_dat_file and range_doppler.
    void status(QString msg);
    // The matched-filter profiles of range_doppler: one vector per pulse,
    // dB power per range bin.
    void RD_data(QList<QVector<double>> data);
    // The Doppler magnitudes of range_doppler: one vector per range bin,
    // one value per Doppler bin, zero Doppler at index P/2.
    void RD_doppler(QList<QVector<double>> data);
    void dwell_finished(unsigned short num_pulses);

public slots:
    // Forward transform normalised by 1/n, halves swapped so that the DC bin
    // sits at index n/2. Samples pass through single precision. Sizes the
    // engine cannot transform come back untransformed (swapped halves, zero
    // imaginary parts).
    QPair<QVector<double>, QVector<double>> FFT_data(QVector<double> samples);
    // sqrt(re^2 + im^2); [-1] when the two vectors differ in length.
    QVector<double> complex_mag(QPair<QVector<double>, QVector<double>> data);
    // 10*log10(x*x) per element; 0 gives minus infinity.
    QVector<double> dB(QVector<double> data);

    // Headerless signed 16-bit little-endian samples as raw ADC counts. [-1]
    // when the file cannot be read, has an odd byte count, is too large, or
    // is more than 50 bytes shorter than the largest file accepted before
    // ("bad file size"); the reason goes to the debug output and to
    // lastLoadError().
    QVector<double> load_dat_file(QString filename);
    // Matched filter of one pulse of N samples against ref: N - 1 correlation
    // values in dB (-60 where the power is 0; range bin b is an echo delay of
    // 2*b samples) and a final 0. Writes the seven dump files of
    // matched_filter_core into the working directory. [-1] for a pulse longer
    // than the engine can transform.
    QVector<double> mf(QVector<double> data, QVector<double> ref);
    // Matched filter of every pulse against referencePulse, then a transform
    // across the pulses for every range bin (of the shortest pulse). Emits
    // RD_data with the profiles, then RD_doppler with the Doppler
    // magnitudes, and returns the profiles. More pulses than
    // rangedoppler::kMaxPulses are refused before the first phase; that, or
    // a pulse the engine cannot filter, ends the run with the status "Range
    // Doppler Processing Failed: " and the reason, and an empty result;
    // neither data signal is emitted then.
    QList<QVector<double>> range_doppler(QList<QVector<double>> data);
    // Every element divided by the largest one. [-1] (for the list: a list
    // holding [-1]) when no element is positive, since there is no scale.
    QVector<double> normalize(QVector<double> data);
    QList<QVector<double>> normalize(QList<QVector<double>> data);

    void setReferencePulse(QVector<double> ref);

private:
    // Records why a recording was refused (for lastLoadError) and logs it,
    // or logs logLine instead when given; returns [-1].
    QVector<double> refuseLoad(const QString& filename, const QString& why,
                               const QString& logLine = QString());

    QString loadError;
};

#endif
