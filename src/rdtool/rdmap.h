#ifndef KC_RDTOOL_RDMAP_H
#define KC_RDTOOL_RDMAP_H

// Writing a range-Doppler map (one vector per range bin, one Doppler
// magnitude per pulse, zero Doppler at index P/2) as CSV and as a PNG
// colour map.

#include <QList>
#include <QString>
#include <QVector>

class QCustomPlot;

using RangeDopplerMap = QList<QVector<double> >;

// Doppler of index i of P, in cycles per pulse: (i - P/2) / P.
double dopplerOfIndex(int i, int P);
// Echo delay of range bin b in samples (the matched filter's bins are two
// samples apart).
inline int delayOfRangeBin(int b) { return 2 * b; }

// Header "range_bin,delay_samples,doppler_<m>..." with m = i - P/2, then one
// row per range bin of the magnitudes, six significant digits.
QByteArray mapCsv(const RangeDopplerMap& map);

// Writes the file completely or leaves an earlier one alone; false with the
// reason in *error.
bool writeMapCsv(const QString& path, const RangeDopplerMap& map, QString* error);

struct MapPicture {
    QString title;
    double dynamicRange = 60; // dB shown below the peak
    // Longest echo delay shown, in samples (-1: all range bins). Delays of
    // a pulse length and more hold no echo of that pulse.
    int maxDelay = -1;
    int width = 1000;
    int height = 750;
};

// Lays the map out on a fresh plot: the title above, the map in dB
// relative to its peak (floored at -dynamicRange), labelled axes and a
// colour scale at the right. False with the reason in *error for an empty
// map.
bool drawMap(QCustomPlot& plot, const RangeDopplerMap& map, const MapPicture& picture, QString* error);

// drawMap rendered into a PNG file of picture.width x picture.height.
// Needs a QApplication.
bool saveMapPng(const QString& path, const RangeDopplerMap& map, const MapPicture& picture, QString* error);

#endif
