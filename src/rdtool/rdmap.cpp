#include "rdmap.h"

#include <QFileInfo>
#include <QSaveFile>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

double dopplerOfIndex(int i, int P)
{
    return P > 0 ? double(i - P / 2) / P : 0.0;
}

QByteArray mapCsv(const RangeDopplerMap& map)
{
    const int P = map.isEmpty() ? 0 : map.first().size();
    QByteArray csv = "range_bin,delay_samples";
    for (int i = 0; i < P; ++i)
        csv += ",doppler_" + QByteArray::number(i - P / 2);
    csv += '\n';
    for (int b = 0; b < map.size(); ++b) {
        csv += QByteArray::number(b) + ',' + QByteArray::number(delayOfRangeBin(b));
        for (double v : map[b])
            csv += ',' + QString::number(v, 'g', 6).toLatin1();
        csv += '\n';
    }
    return csv;
}

bool writeMapCsv(const QString& path, const RangeDopplerMap& map, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    file.write(mapCsv(map));
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool drawMap(QCustomPlot& plot, const RangeDopplerMap& map, const MapPicture& picture, QString* error)
{
    const int L = map.size();
    const int P = L > 0 ? map.first().size() : 0;
    if (L < 1 || P < 1) {
        *error = QStringLiteral("the map is empty");
        return false;
    }

    double peak = 0;
    for (const QVector<double>& row : map)
        for (double v : row)
            if (std::isfinite(v))
                peak = std::max(peak, v);
    const double floor = -std::fabs(picture.dynamicRange);

    plot.plotLayout()->insertRow(0);
    plot.plotLayout()->addElement(0, 0, new QCPTextElement(&plot, picture.title, QFont("sans", 11, QFont::Bold)));

    auto* colorMap = new QCPColorMap(plot.xAxis, plot.yAxis);
    colorMap->setInterpolate(false);
    colorMap->data()->setSize(P, L);
    // Cell centres; with a single cell along an axis the range still needs
    // a width for the cell to be drawn.
    const double halfDoppler = 0.5 / P;
    colorMap->data()->setRange(
        P > 1 ? QCPRange(dopplerOfIndex(0, P), dopplerOfIndex(P - 1, P))
              : QCPRange(-halfDoppler, halfDoppler),
        L > 1 ? QCPRange(0, delayOfRangeBin(L - 1)) : QCPRange(-1, 1));
    for (int b = 0; b < L; ++b) {
        for (int i = 0; i < P; ++i) {
            const double v = i < map[b].size() ? map[b][i] : 0.0;
            double level = floor;
            if (peak > 0 && v > 0 && std::isfinite(v))
                level = std::max(floor, 20 * std::log10(v / peak));
            colorMap->data()->setCell(i, b, level);
        }
    }

    auto* scale = new QCPColorScale(&plot);
    plot.plotLayout()->addElement(1, 1, scale);
    scale->setType(QCPAxis::atRight);
    scale->axis()->setLabel(QStringLiteral("Level (dB re. peak)"));
    colorMap->setColorScale(scale);
    colorMap->setGradient(QCPColorGradient::gpJet);
    colorMap->setDataRange(QCPRange(floor, 0));

    auto* margins = new QCPMarginGroup(&plot);
    plot.axisRect()->setMarginGroup(QCP::msBottom | QCP::msTop, margins);
    scale->setMarginGroup(QCP::msBottom | QCP::msTop, margins);

    plot.xAxis->setLabel(QStringLiteral("Doppler (cycles per pulse)"));
    plot.yAxis->setLabel(QStringLiteral("Echo delay (samples)"));
    // Whole cells at the edges: delays are two samples apart.
    plot.xAxis->setRange(dopplerOfIndex(0, P) - halfDoppler, dopplerOfIndex(P - 1, P) + halfDoppler);
    int lastDelay = delayOfRangeBin(L - 1);
    if (picture.maxDelay >= 0)
        lastDelay = std::min(lastDelay, picture.maxDelay);
    plot.yAxis->setRange(-1, lastDelay + 1);
    return true;
}

bool saveMapPng(const QString& path, const RangeDopplerMap& map, const MapPicture& picture, QString* error)
{
    QCustomPlot plot;
    if (!drawMap(plot, map, picture, error))
        return false;
    if (!plot.savePng(path, picture.width, picture.height)) {
        *error = QStringLiteral("cannot write the PNG file");
        return false;
    }
    return true;
}
