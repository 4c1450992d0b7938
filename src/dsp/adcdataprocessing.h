#ifndef KC_ADCDATAPROCESSING_H
#define KC_ADCDATAPROCESSING_H

#include <QList>
#include <QObject>
#include <QPair>
#include <QVector>

// Spectrum operations shared by both kit pages (and, later, the offline
// batch operations). The operations keep no state in the object, so any
// instance serves. They are slots so that they can also be invoked by name.
class ADCdataProcessing : public QObject {
    Q_OBJECT
public:
    explicit ADCdataProcessing(QObject* parent = nullptr);

    // Registers the vector types the slots and signals carry; the constructor
    // calls it, and it may be called any number of times.
    static void registerMetaTypes();

public slots:
    // Forward transform normalised by 1/n, halves swapped so that the DC bin
    // sits at index n/2. Samples pass through single precision. Sizes the
    // engine cannot transform come back untransformed (swapped halves, zero
    // imaginary parts).
    QPair<QVector<double>, QVector<double> > FFT_data(QVector<double> samples);
    // sqrt(re^2 + im^2); [-1] when the two vectors differ in length.
    QVector<double> complex_mag(QPair<QVector<double>, QVector<double> > data);
    // 10*log10(x*x) per element; 0 gives minus infinity.
    QVector<double> dB(QVector<double> data);
};

#endif
