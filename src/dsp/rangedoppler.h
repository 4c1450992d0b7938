#ifndef KC_DSP_RANGEDOPPLER_H
#define KC_DSP_RANGEDOPPLER_H

// The pieces of the offline range-Doppler processor that need no object:
// decoding recordings, cutting them into pulses and the transform across
// pulses.

#include <QByteArray>
#include <QList>
#include <QVector>

#include <QString>

#include <atomic>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

class FftWork;
struct FftPlan;

namespace rangedoppler {

// Largest recording load_dat_file takes, in samples: the doubles must fit
// one QVector with room to spare.
constexpr qint64 kMaxRecordingSamples = qint64(1) << 27;

// Longest pulse the matched filter can transform (its transform is four
// pulse lengths long).
constexpr int kMaxPulseLength = 524288 / 4;
// Most pulses the transform across pulses can take (its size is the pulse
// count).
constexpr int kMaxPulses = 524288;

// Signed 16-bit samples, least significant byte first. A trailing odd byte
// is ignored; callers check the byte count first.
QVector<double> decodeLittleEndian16(const QByteArray& bytes);

// The shortest file size, in bytes, load_dat_file accepts after having seen
// a file of `largest` bytes: 50 bytes less, but never below 0.
quint32 smallestAcceptedSize(quint32 largest);

// Integer part of num / den * 100, computed exactly (0 when den <= 0).
int percent(qint64 num, qint64 den);

struct PulseSplit {
    QList<QVector<double>> pulses;
    int leftover = 0; // samples after the last whole pulse
};
// Consecutive pulses of pulseLength samples (none for pulseLength < 1).
PulseSplit splitIntoPulses(const QVector<double>& samples, int pulseLength);

using Complex = std::complex<float>;

// Magnitude spectrum across pulses of one range bin: forward transform of
// the P complex values scaled 1/P, shifted so that zero Doppler sits at
// index P/2 (integer division): index P/2 + m holds a pulse-to-pulse phase
// step of 2*pi*m/P, for m = -(P/2) .. P - 1 - P/2. Returns false (and leaves
// *out empty) when the engine cannot transform size P.
bool dopplerMagnitudes(const QVector<Complex>& column, QVector<double>* out);

// ---------------------------------------------------------------------------
// The batch of qvk-rdbatch at the size of a long recording: the recording is
// read in blocks of pulses, every pulse is filtered on its own (on several
// threads) and only its correlation is kept, stored range bin by range bin;
// each range bin is then transformed across the pulses in place and handed
// on as a row of the map. The numbers are those of range_doppler, bit for
// bit, whatever the number of threads.

// A recording opened for reading in blocks, from several threads at once.
class RecordingFile {
public:
    RecordingFile();
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Opens `name` and checks it as load_dat_file does (the same reasons,
    // after "<name>: "); anything but a regular file (a folder, a FIFO, a
    // device) is refused before it is opened, since reading it could wait
    // for ever or never end.
    bool open(const QString& name, QString* error);
    qint64 samples() const { return bytes / 2; }

    // `count` samples from sample `first` on, as floats. Safe to call from
    // several threads at once. False with the reason ("<name>: read error:
    // ...") when the file cannot be read or has become shorter.
    bool read(qint64 first, qint64 count, float* out, QString* error) const;

private:
    QString name;
    qint64 bytes = 0;
    struct Handle;
    std::unique_ptr<Handle> handle;
};

// Rows of equal size, each a block of memory of its own that is given back
// to the system as soon as it has been used.
class RowStore {
public:
    RowStore(int rows, size_t rowBytes);
    ~RowStore();
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;
    bool ok() const { return allocated; }
    int rows() const { return static_cast<int>(blocks.size()); }
    void* row(int r) const { return blocks[static_cast<size_t>(r)]; }
    void release(int r);

private:
    std::vector<void*> blocks;
    size_t bytes = 0;
    bool allocated = false;
};

// Runs work(i, thread) for i = 0 .. count-1, handed out in increasing order
// to `threads` threads (the calling one waits).
void parallelFor(int count, int threads, const std::function<void(int index, int thread)>& work);

// dopplerMagnitudes for columns of one size P >= 2, on a thread's own
// FftWork (capacity P); several threads may use one DopplerTransform.
class DopplerTransform {
public:
    explicit DopplerTransform(int P);
    bool ok() const { return plan != nullptr; }
    // The P complex values reIm (re, im interleaved) in, P magnitudes out;
    // out may be the very memory of reIm.
    void magnitudes(const float* reIm, FftWork& work, double* out) const;

private:
    int P = 0;
    const FftPlan* plan = nullptr;
};

struct BatchJob {
    int pulseLength = 0;
    int pulses = 0;
    QVector<double> reference; // its first pulseLength samples are used
    int threads = 1;
    // Reads pulses first .. first + count - 1 as floats, one after the
    // other; called from several threads at once.
    std::function<bool(int first, int count, float* out, QString* error)> readPulses;
    // On a worker thread: the P Doppler magnitudes of range bin b, ready;
    // whatever the row is to become goes into *row.
    std::function<void(int b, const double* magnitudes, QByteArray* row)> rowReady;
    // On the calling thread, in range-bin order: the row of range bin b.
    // False with the reason stops the run.
    std::function<bool(int b, const QByteArray& row, QString* error)> takeRow;
    // The texts and figures of range_doppler's status and progress signals.
    std::function<void(const QString&)> status;
    std::function<void(int)> progress;
};

struct BatchResult {
    enum Outcome { Done, BadInput, BadOutput, Failed };
    Outcome outcome = Done;
    QString message;
    // The magnitudes, one row of P doubles per range bin, for whoever
    // draws the map; empty unless Done.
    std::unique_ptr<RowStore> map;
};

// The whole batch; the matched filter's seven dump files are written into
// the working directory for the last pulse only, each write checked.
BatchResult runBatch(const BatchJob& job);

} // namespace rangedoppler

#endif
