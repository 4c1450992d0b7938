#include "dsp/samplefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>

QByteArray formatSamples(const QVector<double>& samples)
{
    QByteArray text;
    text.reserve(samples.size() * 12);
    for (double v : samples) {
        text += QString::number(v, 'g', 6).toLatin1();
        text += '\n';
    }
    return text;
}

namespace {

// An earlier file written in place is kept in memory meanwhile; a file
// larger than this (no sample file is) is not written in place.
constexpr qint64 kMaxKeptBytes = 64 * 1024 * 1024;

// Writes text through an open save file and commits it; returns why that
// failed, or nothing.
QString writeAndCommit(QSaveFile& file, const QByteArray& text)
{
    // The write only fills a buffer, and commit() takes a failed flush for
    // success, so flush here. A short write (disk full, file-size limit)
    // reports no reason; the second attempt runs into it and says it.
    if (file.write(text) != text.size() || !(file.flush() || file.flush())) {
        QString why = file.errorString();
        file.cancelWriting();
        file.commit();
        return why;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

QString cannotWrite(const QString& path, const QString& why)
{
    return QStringLiteral("Cannot write %1: %2").arg(path, why);
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool writeSampleFile(const QString& path, const QVector<double>& samples, QString* error)
{
    const QByteArray text = formatSamples(samples);
    QString refusal;
    {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            const QString why = writeAndCommit(file, text);
            return why.isEmpty() || fail(error, cannotWrite(path, why));
        }
        refusal = file.errorString();
    }

    // The atomic save writes a new file beside the old one first. A folder
    // that allows no new file may still allow an existing file to be
    // rewritten: then it is written in place, which only then is tried. The
    // earlier content is kept to be put back should that write fail.
    QFile earlierFile(path);
    if (!QFileInfo(path).isFile() || earlierFile.size() > kMaxKeptBytes
        || !earlierFile.open(QIODevice::ReadOnly)) {
        return fail(error, cannotWrite(path, refusal));
    }
    const QByteArray earlier = earlierFile.readAll();
    const bool keptWhole = earlier.size() == earlierFile.size();
    earlierFile.close();
    if (!keptWhole)
        return fail(error, cannotWrite(path, refusal));

    QSaveFile inPlace(path);
    inPlace.setDirectWriteFallback(true);
    if (!inPlace.open(QIODevice::WriteOnly))
        return fail(error, cannotWrite(path, refusal));
    const QString why = writeAndCommit(inPlace, text);
    if (why.isEmpty())
        return true;

    QFile restore(path);
    const bool restored = restore.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && restore.write(earlier) == earlier.size() && restore.flush();
    restore.close();
    if (restored)
        return fail(error, cannotWrite(path, why));
    return fail(error,
                cannotWrite(path, why)
                    + QStringLiteral("; its earlier content could not be put back: ")
                    + restore.errorString());
}

namespace {

// Bounds of a file read from disk; text already in memory has none.
struct ReadBounds {
    int maxSamples = kMaxFileSamples;
    int maxLineLength = kMaxSampleLineLength;
};

// Reads the samples; returns why the text is no sample file (and stops
// there), or nothing.
QString readSamples(QTextStream& in, SampleFileContents* result,
                    const std::function<void(const QString&)>& eachLine, const ReadBounds* bounds)
{
    int line = 0;
    while (!in.atEnd()) {
        // One character past the bound tells a line that is too long
        // without holding more of it.
        const QString text =
            bounds ? in.readLine(qint64(bounds->maxLineLength) + 1) : in.readLine();
        ++line;
        if (bounds) {
            if (text.size() > bounds->maxLineLength) {
                return QStringLiteral(
                           "line %1 is longer than %2 characters, so this is no sample file")
                    .arg(line)
                    .arg(bounds->maxLineLength);
            }
            if (text.contains(QChar(0)))
                return QStringLiteral("line %1 holds a zero byte, so this is no sample file")
                    .arg(line);
            if (line > bounds->maxSamples)
                return QStringLiteral("more than %1 samples, the most that can be shown")
                    .arg(bounds->maxSamples);
        }
        if (eachLine)
            eachLine(text);
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (ok) {
            result->samples.append(v);
        } else {
            result->samples.append(0.0);
            result->unreadableLines.append(line);
        }
    }
    return QString();
}

} // namespace

SampleFileContents readSampleFile(const QString& path,
                                  const std::function<void(const QString& line)>& eachLine,
                                  int maxSamples)
{
    SampleFileContents result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return result;
    }
    QTextStream in(&file);
    ReadBounds bounds;
    bounds.maxSamples = qMax(0, maxSamples);
    const QString refused = readSamples(in, &result, eachLine, &bounds);
    if (!refused.isEmpty()) {
        result = SampleFileContents();
        result.error = QStringLiteral("Not loaded: %1: %2").arg(path, refused);
        return result;
    }
    result.opened = true;
    return result;
}

SampleFileContents parseSampleText(const QByteArray& text)
{
    SampleFileContents result;
    result.opened = true;
    QTextStream in(text);
    readSamples(in, &result, {}, nullptr);
    return result;
}

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// -1, 0 or 1 as a compares with b in natural order.
int naturalCompare(const QString& a, const QString& b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            int ie = i;
            while (ie < a.size() && isDigit(a[ie]))
                ++ie;
            int je = j;
            while (je < b.size() && isDigit(b[je]))
                ++je;
            // Compare the values without leading zeros: first by digit count,
            // then digit by digit, so that numbers of any length work.
            int is = i;
            while (is < ie - 1 && a[is] == QLatin1Char('0'))
                ++is;
            int js = j;
            while (js < je - 1 && b[js] == QLatin1Char('0'))
                ++js;
            if (ie - is != je - js)
                return ie - is < je - js ? -1 : 1;
            for (int k = 0; k < ie - is; ++k) {
                if (a[is + k] != b[js + k])
                    return a[is + k] < b[js + k] ? -1 : 1;
            }
            i = ie;
            j = je;
        } else {
            const QChar ca = a[i].toCaseFolded();
            const QChar cb = b[j].toCaseFolded();
            if (ca != cb)
                return ca < cb ? -1 : 1;
            ++i;
            ++j;
        }
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace

bool naturalLessThan(const QString& a, const QString& b)
{
    const int c = naturalCompare(a, b);
    if (c != 0)
        return c < 0;
    // Names equal but for case or leading zeros still get one fixed order.
    return a < b;
}

QStringList naturallySorted(QStringList names)
{
    std::stable_sort(names.begin(), names.end(), naturalLessThan);
    return names;
}
