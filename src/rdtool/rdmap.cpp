#include "rdtool/rdmap.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <cstring>

double dopplerOfIndex(int i, int P)
{
    // The centre bin is P / 2 rounded down, as the transform across pulses orders them.
    const int centre = P / 2;
    return P > 0 ? double(i - centre) / P : 0.0;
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
    CheckedFile file(path);
    return file.open(error) && file.write(mapCsv(map), error) && file.commit(error);
}

QByteArray mapCsvHeader(int P)
{
    QByteArray csv = "range_bin,delay_samples";
    for (int i = 0; i < P; ++i)
        csv += ",doppler_" + QByteArray::number(i - P / 2);
    csv += '\n';
    return csv;
}

namespace {

// Exact powers of ten: every one up to 1e22 is a double.
const double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The six significant digits of v > 0 (100000 .. 999999) and its decimal
// exponent, rounded to nearest. False when that cannot be told for sure
// from a double computation (v too near a rounding tie, or out of the
// range where one exact scaling suffices): Qt then decides.
bool sixDigits(double v, int* digits, int* exponent)
{
    // log10(2) ~ 1233 / 4096: x is the decimal exponent or one below it.
    int x = (std::ilogb(v) * 1233) >> 12;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // v scaled to 1e5 <= s < 1e6 by one correctly rounded operation:
        // s is within a relative 2^-53 of the exact value.
        const int shift = 5 - x;
        double s;
        if (shift >= 0 && shift <= 22)
            s = v * kPowersOfTen[shift];
        else if (shift < 0 && shift >= -22)
            s = v / kPowersOfTen[-shift];
        else
            return false;
        if (s < 1e5) {
            --x;
            continue;
        }
        if (s >= 1e6) {
            ++x;
            continue;
        }
        const int whole = static_cast<int>(s);
        const double fraction = s - whole; // exact
        // The error of s is below 1.2e-10; well clear of a tie the rounding
        // is certain.
        if (fraction > 0.5 - 1e-6 && fraction < 0.5 + 1e-6)
            return false;
        int d = whole + (fraction > 0.5 ? 1 : 0);
        if (d == 1000000) {
            d = 100000;
            ++x;
        }
        *digits = d;
        *exponent = x;
        return true;
    }
    return false;
}

const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes v at p as QString::number(v, 'g', 6) does; returns the end.
char* formatNumber(char* p, double v)
{
    int d = 0;
    int x = 0;
    if (v == 0 && !std::signbit(v)) {
        *p++ = '0';
        return p;
    }
    if (!(v > 0) || !std::isfinite(v) || !sixDigits(v, &d, &x)) {
        const QByteArray text = QString::number(v, 'g', 6).toLatin1();
        std::memcpy(p, text.constData(), static_cast<size_t>(text.size()));
        return p + text.size();
    }
    char digits[6];
    const int high = d / 10000;
    const int middle = d / 100 - 100 * high;
    const int low = d - 100 * (d / 100);
    std::memcpy(digits, kDigitPairs + 2 * high, 2);
    std::memcpy(digits + 2, kDigitPairs + 2 * middle, 2);
    std::memcpy(digits + 4, kDigitPairs + 2 * low, 2);
    int count = 6; // significant digits left once trailing zeros go
    while (count > 1 && digits[count - 1] == '0')
        --count;
    if (x < -4 || x >= 6) {
        *p++ = digits[0];
        if (count > 1) {
            *p++ = '.';
            for (int i = 1; i < count; ++i)
                *p++ = digits[i];
        }
        *p++ = 'e';
        *p++ = x < 0 ? '-' : '+';
        const int e = std::abs(x); // below 100 on this path
        *p++ = static_cast<char>('0' + e / 10);
        *p++ = static_cast<char>('0' + e % 10);
    } else if (x >= 0) {
        for (int i = 0; i <= x; ++i)
            *p++ = i < count ? digits[i] : '0';
        if (count > x + 1) {
            *p++ = '.';
            for (int i = x + 1; i < count; ++i)
                *p++ = digits[i];
        }
    } else {
        *p++ = '0';
        *p++ = '.';
        for (int i = 0; i < -x - 1; ++i)
            *p++ = '0';
        for (int i = 0; i < count; ++i)
            *p++ = digits[i];
    }
    return p;
}

// Longest text of one number: Qt's 'g' with six digits, e.g.
// "-1.23457e-308", or "nan".
constexpr int kNumberRoom = 16;

} // namespace

void appendNumber(QByteArray* out, double v)
{
    char text[kNumberRoom * 2];
    const char* end = formatNumber(text, v);
    out->append(text, static_cast<int>(end - text));
}

void appendMapCsvRow(QByteArray* csv, int b, const double* values, int P)
{
    const int start = csv->size();
    csv->resize(start + 2 * 12 + P * (kNumberRoom + 1) + 1);
    char* p = csv->data() + start;
    const QByteArray bin = QByteArray::number(b) + ',' + QByteArray::number(delayOfRangeBin(b));
    std::memcpy(p, bin.constData(), static_cast<size_t>(bin.size()));
    p += bin.size();
    for (int i = 0; i < P; ++i) {
        *p++ = ',';
        p = formatNumber(p, values[i]);
    }
    *p++ = '\n';
    csv->resize(static_cast<int>(p - csv->constData()));
}

CheckedFile::CheckedFile(const QString& path) : file(path)
{ }

bool CheckedFile::open(QString* error)
{
    // Unbuffered: a failing write is seen, with its reason, when it
    // happens rather than in a flush at the end. Pieces are gathered here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool CheckedFile::flushPending(QString* error)
{
    qint64 done = 0;
    while (done < pending.size()) {
        const qint64 written = file.write(pending.constData() + done, pending.size() - done);
        if (written <= 0) {
            *error = file.errorString();
            file.cancelWriting();
            return false;
        }
        done += written;
    }
    pending.clear();
    return true;
}

bool CheckedFile::write(const QByteArray& bytes, QString* error)
{
    pending += bytes;
    return pending.size() < (1 << 20) || flushPending(error);
}

bool CheckedFile::commit(QString* error)
{
    if (!flushPending(error))
        return false;
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

double mapLevel(double v, double peak, double dynamicRange)
{
    const double floor = -std::fabs(dynamicRange);
    double level = floor;
    if (peak > 0 && v > 0 && std::isfinite(v))
        level = std::max(floor, 20 * std::log10(v / peak));
    return level;
}

bool drawMap(QCustomPlot& plot, const RangeDopplerMap& map, const MapPicture& picture,
             QString* error)
{
    const int L = map.size();
    const int P = L > 0 ? map.first().size() : 0;
    double peak = 0;
    for (const QVector<double>& row : map)
        for (double v : row)
            if (std::isfinite(v))
                peak = std::max(peak, v);
    QVector<double> levels(P);
    return drawMapLevels(
        plot, L, P, picture,
        [&](int b) {
            for (int i = 0; i < P; ++i)
                levels[i] =
                    mapLevel(i < map[b].size() ? map[b][i] : 0.0, peak, picture.dynamicRange);
            return levels.constData();
        },
        error);
}

bool drawMapLevels(QCustomPlot& plot, int L, int P, const MapPicture& picture,
                   const std::function<const double*(int b)>& levelsOfRow, QString* error)
{
    if (L < 1 || P < 1) {
        *error = QStringLiteral("the map is empty");
        return false;
    }
    const double floor = -std::fabs(picture.dynamicRange);

    plot.plotLayout()->insertRow(0);
    plot.plotLayout()->addElement(
        0, 0, new QCPTextElement(&plot, picture.title, QFont("sans", 11, QFont::Bold)));

    auto* colorMap = new QCPColorMap(plot.xAxis, plot.yAxis);
    colorMap->setInterpolate(false);
    colorMap->data()->setSize(P, L);
    // Cell centres; with a single cell along an axis the range still needs
    // a width for the cell to be drawn.
    const double halfDoppler = 0.5 / P;
    colorMap->data()->setRange(P > 1 ? QCPRange(dopplerOfIndex(0, P), dopplerOfIndex(P - 1, P))
                                     : QCPRange(-halfDoppler, halfDoppler),
                               L > 1 ? QCPRange(0, delayOfRangeBin(L - 1)) : QCPRange(-1, 1));
    QCPColorMapData* cells = colorMap->data();
    for (int b = 0; b < L; ++b) {
        const double* levels = levelsOfRow(b);
        for (int i = 0; i < P; ++i)
            cells->setCell(i, b, levels[i]);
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
    plot.xAxis->setRange(dopplerOfIndex(0, P) - halfDoppler,
                         dopplerOfIndex(P - 1, P) + halfDoppler);
    int lastDelay = delayOfRangeBin(L - 1);
    if (picture.maxDelay >= 0)
        lastDelay = std::min(lastDelay, picture.maxDelay);
    plot.yAxis->setRange(-1, lastDelay + 1);
    return true;
}

bool saveMapPng(const QString& path, const RangeDopplerMap& map, const MapPicture& picture,
                QString* error)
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

bool savePlotPng(QCustomPlot& plot, const QString& path, const MapPicture& picture, QString* error)
{
    CheckedFile file(path);
    return file.open(error) && savePlotPng(plot, file, picture, error);
}

bool savePlotPng(QCustomPlot& plot, CheckedFile& file, const MapPicture& picture, QString* error)
{
    // What QCustomPlot::savePng does at 96 dots per inch, encoded in memory
    // so that the file is written (and checked) by us.
    QImage image = plot.toPixmap(picture.width, picture.height, 1.0).toImage();
    if (image.isNull()) {
        *error = QStringLiteral("cannot render the map (%1 x %2)")
                     .arg(picture.width)
                     .arg(picture.height);
        return false;
    }
    const int dotsPerMeter = int(96 / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    writer.setQuality(-1);
    if (!writer.write(image)) {
        *error = QStringLiteral("cannot encode the PNG: ") + writer.errorString();
        return false;
    }
    return file.write(png, error) && file.commit(error);
}
