#include "samplefile.h"

#include <QFile>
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

bool writeSampleFile(const QString& path, const QVector<double>& samples, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray text = formatSamples(samples);
    // The write only fills a buffer, and commit() takes a failed flush for
    // success, so flush here. A short write (disk full, file-size limit)
    // reports no reason; the second attempt runs into it and says it.
    if (file.write(text) != text.size() || !(file.flush() || file.flush())) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

namespace {

void readSamples(QTextStream& in, SampleFileContents* result,
                 const std::function<void(const QString&)>& eachLine)
{
    int line = 0;
    while (!in.atEnd()) {
        const QString text = in.readLine();
        ++line;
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
}

} // namespace

SampleFileContents readSampleFile(const QString& path,
                                  const std::function<void(const QString& line)>& eachLine)
{
    SampleFileContents result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return result;
    }
    result.opened = true;
    QTextStream in(&file);
    readSamples(in, &result, eachLine);
    return result;
}

SampleFileContents parseSampleText(const QByteArray& text)
{
    SampleFileContents result;
    result.opened = true;
    QTextStream in(text);
    readSamples(in, &result, {});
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
