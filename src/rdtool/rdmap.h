#ifndef KC_RDTOOL_RDMAP_H
#define KC_RDTOOL_RDMAP_H

// Writing a range-Doppler map (one vector per range bin, one Doppler
// magnitude per pulse, zero Doppler at index P/2) as CSV and as a PNG
// colour map.

#include <QList>
#include <QSaveFile>
#include <QString>
#include <QVector>

#include <functional>

class QCustomPlot;

using RangeDopplerMap = QList<QVector<double>>;

// Doppler of index i of P, in cycles per pulse: (i - P/2) / P.
double dopplerOfIndex(int i, int P);
// Echo delay of range bin b in samples (the matched filter's bins are two
// samples apart).
inline int delayOfRangeBin(int b)
{
    return 2 * b;
}

// Header "range_bin,delay_samples,doppler_<m>..." with m = i - P/2, then one
// row per range bin of the magnitudes, six significant digits.
QByteArray mapCsv(const RangeDopplerMap& map);

// Writes the file completely or leaves an earlier one alone; false with the
// reason in *error.
bool writeMapCsv(const QString& path, const RangeDopplerMap& map, QString* error);

// The pieces of mapCsv for a map made row by row: the header line for P
// Doppler bins, and the line of range bin b with its P magnitudes. Together
// they give mapCsv's bytes.
QByteArray mapCsvHeader(int P);
void appendMapCsvRow(QByteArray* csv, int b, const double* values, int P);
// Appends v exactly as QString::number(v, 'g', 6) writes it, but without
// its allocations for the common case.
void appendNumber(QByteArray* out, double v);

// A file written in pieces that replaces the file of its name only once it
// is complete (an earlier one stays as it was when a write fails). Every
// failure gives the system's reason.
class CheckedFile {
public:
    explicit CheckedFile(const QString& path);
    bool open(QString* error);
    bool write(const QByteArray& bytes, QString* error);
    bool commit(QString* error);

private:
    bool flushPending(QString* error);
    QSaveFile file;
    QByteArray pending;
};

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
bool drawMap(QCustomPlot& plot, const RangeDopplerMap& map, const MapPicture& picture,
             QString* error);

// Level of magnitude v on the picture: dB below the map's peak, at least
// -|dynamic range| (peak: the largest finite magnitude, at least 0).
double mapLevel(double v, double peak, double dynamicRange);

// drawMap for a map of L range bins and P Doppler bins lent row by row:
// levelsOfRow(b) gives the P levels (mapLevel) of range bin b; it is called
// once per row, in order, and the row may be given up after the call.
bool drawMapLevels(QCustomPlot& plot, int L, int P, const MapPicture& picture,
                   const std::function<const double*(int b)>& levelsOfRow, QString* error);

// drawMap rendered into a PNG file of picture.width x picture.height.
// Needs a QApplication.
bool saveMapPng(const QString& path, const RangeDopplerMap& map, const MapPicture& picture,
                QString* error);
// A drawn plot rendered as saveMapPng renders it, and written through
// CheckedFile: a failure gives the system's reason.
bool savePlotPng(QCustomPlot& plot, const QString& path, const MapPicture& picture, QString* error);
// The same into a CheckedFile opened beforehand, which it commits.
bool savePlotPng(QCustomPlot& plot, CheckedFile& file, const MapPicture& picture, QString* error);

#endif
