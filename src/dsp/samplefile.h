#ifndef KC_DSP_SAMPLEFILE_H
#define KC_DSP_SAMPLEFILE_H

// The sample text file both kit pages write and read: one sample per line in
// volts, QString::number(value, 'g', 6), every line ended by "\n", no header.

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// One line of the file per value. The file is replaced only once it has been
// written completely, so a failed save leaves an earlier file as it was. In a
// folder that allows no new file, an existing file is written in place
// instead (the only way to save there); its earlier content is kept in memory
// meanwhile and put back when the write fails.
// On failure returns false and sets *error (when given) to the reason.
bool writeSampleFile(const QString& path, const QVector<double>& samples, QString* error = nullptr);

// The file's contents in the format above: "\n" after every value.
QByteArray formatSamples(const QVector<double>& samples);

// What a file may hold before the reader refuses it as no sample file: no
// line longer than this (a sample is a number of a dozen characters), no
// zero byte (a binary file), and no more samples than the reader's caller
// can process. Reading stops at the first refusal, so nothing a user picks
// can take more memory than these bounds allow.
constexpr int kMaxSampleLineLength = 1024;
constexpr int kMaxFileSamples = 1 << 20;

struct SampleFileContents {
    bool opened = false;          // read, and taken as a sample file
    QString error;                // why the file could not be read, or was refused
    QVector<double> samples;      // one per line
    QVector<int> unreadableLines; // 1-based numbers of lines read as 0
};

// Reads one value per line. Any line ending QTextStream::readLine knows is
// accepted; surrounding white space is ignored; a line that is not a number
// in the C locale (blank lines and out-of-range numbers included) counts as
// 0 and is listed in unreadableLines. A file that cannot be opened, or that
// the bounds above refuse (at most maxSamples samples), gives no samples,
// opened false and the reason in error. eachLine, when given, sees every line
// as it is read, without its line ending.
SampleFileContents readSampleFile(const QString& path,
                                  const std::function<void(const QString& line)>& eachLine = {},
                                  int maxSamples = kMaxFileSamples);

// The same reading of a file's contents already in memory (opened is true);
// the text is there already, so nothing is refused.
SampleFileContents parseSampleText(const QByteArray& text);

// True when a sorts before b in natural order: runs of digits compare by
// their value ("data2" before "data10"), other text without regard to case.
bool naturalLessThan(const QString& a, const QString& b);
QStringList naturallySorted(QStringList names);

#endif
