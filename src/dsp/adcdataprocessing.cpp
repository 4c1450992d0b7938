#include "adcdataprocessing.h"

#include "fftengine.h"
#include "spectrumkernels.h"
#include "vectorpool.h"

#include <QMetaType>

#include <utility>

ADCdataProcessing::ADCdataProcessing(QObject* parent)
    : QObject(parent)
{
    registerMetaTypes();
}

void ADCdataProcessing::registerMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<QVector<double> >("QVector<double>");
        qRegisterMetaType<QList<QVector<double> > >("QList<QVector<double> >");
        qRegisterMetaType<QPair<QVector<double>, QVector<double> > >(
            "QPair<QVector<double>,QVector<double> >");
        return true;
    }();
    Q_UNUSED(registered)
}

// The vectors handed out go through the pool, so that the next call of the
// same length reuses their storage once the caller has let go of them.

QPair<QVector<double>, QVector<double> > ADCdataProcessing::FFT_data(QVector<double> samples)
{
    const int n = samples.size();
    QVector<double> re = vectorpool::take(n);
    QVector<double> im = vectorpool::take(n);
    fft_forward_centred(samples.constData(), n, re.data(), im.data());
    vectorpool::keep(re);
    vectorpool::keep(im);
    return qMakePair(re, im);
}

QVector<double> ADCdataProcessing::complex_mag(QPair<QVector<double>, QVector<double> > data)
{
    if (data.first.size() != data.second.size())
        return QVector<double>{-1.0};

    // Written over the real parts: when the caller hands its spectrum over
    // (as the plotting chain does) this needs no new vector.
    QVector<double> mag = std::move(data.first);
    vectorpool::release(mag);
    double* m = mag.data();
    kernels::magnitudes(m, data.second.constData(), m, mag.size());
    vectorpool::keep(mag);
    return mag;
}

QVector<double> ADCdataProcessing::dB(QVector<double> data)
{
    // In place, for the same reason as complex_mag.
    vectorpool::release(data);
    double* x = data.data();
    kernels::decibels(x, x, data.size());
    vectorpool::keep(data);
    return data;
}
