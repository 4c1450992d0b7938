/*
 * Turns a recording of 16-bit pulses into a range-Doppler map. RecordingFile reads samples by
 * position and may be used from several threads. runBatch filters blocks of pulses on worker
 * threads and writes each correlation transposed into a RowStore row per range bin. It then writes
 * the debug dumps of the last pulse. Finally it transforms each row across pulses in place into
 * magnitudes and hands the rows to the job in order. One mutex and condition variable carry the
 * stop flag, the progress counts and the ready rows. The FFT plans are made before any thread
 * starts.
 */
#include "dsp/rangedoppler.h"

#include "dsp/fftengine.h"

#include <QDebug>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rangedoppler {

// runBatch checks inputs against these limits before asking the engine, so they must equal the
// sizes the bank (4N) and the Doppler transform (P) need.
static_assert(4 * kMaxPulseLength == kFftMaxSize && kMaxPulses == kFftMaxSize,
              "the processor's limits are the transform sizes of the FFT engine");

// Two bytes per sample, signed, low byte first. A trailing odd byte is dropped: 5 bytes give 2
// samples.
QVector<double> decodeLittleEndian16(const QByteArray& bytes)
{
    const int count = bytes.size() / 2;
    QVector<double> samples(count);
    const uchar* p = reinterpret_cast<const uchar*>(bytes.constData());
    for (int i = 0; i < count; ++i)
        samples[i] = qFromLittleEndian<qint16>(p + 2 * i);
    return samples;
}

// The bound lies 50 bytes under the largest size: 1000 gives 950.
quint32 smallestAcceptedSize(quint32 largest)
{
    // Saturates: while the largest file seen is under 50 bytes, every
    // size is acceptable.
    return largest > 50u ? largest - 50u : 0u;
}

// A denominator of zero or less gives 0 instead of a division by zero. The result is truncated:
// 199 of 200 gives 99.
int percent(qint64 num, qint64 den)
{
    if (den <= 0)
        return 0;
    // Integer arithmetic: i / P * 100 in doubles gives 28 for 29 / 100.
    return static_cast<int>(num * 100 / den);
}

// Consecutive pulses of pulseLength samples. Only the tail that does not fill a pulse is counted,
// as leftover. Example: 10 samples of length 3 give 3 pulses and leftover 1. A length below 1
// gives no pulses and every sample as leftover.
PulseSplit splitIntoPulses(const QVector<double>& samples, int pulseLength)
{
    PulseSplit split;
    if (pulseLength < 1) {
        split.leftover = samples.size();
        return split;
    }
    const int count = samples.size() / pulseLength;
    split.pulses.reserve(count);
    for (int i = 0; i < count; ++i)
        split.pulses.append(samples.mid(i * pulseLength, pulseLength));
    split.leftover = samples.size() - count * pulseLength;
    return split;
}

namespace {

// One Doppler magnitude from the single-precision transform output; the one
// definition for both transforms across pulses.
inline double magnitudeOf(float re, float im)
{
    const double r = re;
    const double i = im;
    return std::sqrt(r * r + i * i);
}

} // namespace

// Writes one range bin's Doppler magnitudes with zero Doppler at index P/2. A column of 0 or 1
// values is not transformed: it gives nothing, or the single value's magnitude. The result is
// false, with out cleared, only when the engine cannot take size P.
bool dopplerMagnitudes(const QVector<Complex>& column, QVector<double>* out)
{
    out->clear();
    const int P = column.size();
    if (P >= kFftMinSize && !fft_can_transform(P))
        return false;
    std::vector<ComplexSample> x(static_cast<size_t>(P));
    for (int j = 0; j < P; ++j)
        x[j] = ComplexSample{column[j].real(), column[j].imag(), 0};
    if (P >= kFftMinSize)
        fft_forward(x.data(), P);
    // A circular shift rather than fft_swap_halves: for an odd count the
    // swap would leave the last bin out of order and the Doppler axis
    // would no longer run from the most negative to the most positive.
    const int h = P / 2;
    out->resize(P);
    for (int i = 0; i < P; ++i) {
        // Example P = 5, h = 2: out[0..4] take bins 3, 4, 0, 1, 2.
        const ComplexSample& c = x[(i - h + P) % P];
        (*out)[i] = magnitudeOf(c.re, c.im);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Batch

constexpr qint64 kMaxRecordingBytes = 2 * kMaxRecordingSamples;

// A descriptor read with pread carries its own offset and needs no lock. The QFile needs one
// because seek and read share its position.
struct RecordingFile::Handle {
#ifdef Q_OS_UNIX
    int fd = -1;
#else
    QMutex lock;
    QFile file;
#endif
};

RecordingFile::RecordingFile() = default;

// Only the descriptor needs closing by hand; the QFile closes itself when the Handle is destroyed.
RecordingFile::~RecordingFile()
{
#ifdef Q_OS_UNIX
    if (handle && handle->fd >= 0)
        ::close(handle->fd);
#endif
}

namespace {

#ifdef Q_OS_UNIX
// What a file that is not a regular one is, for the message refusing it.
QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}
#endif

} // namespace

// Opens the file and records its size in bytes, which bounds every later read. Every refusal puts
// the file name and reason into *error. The size must be even (two bytes per sample) and at most
// kMaxRecordingBytes.
bool RecordingFile::open(const QString& fileName, QString* error)
{
    name = fileName;
    auto refuse = [&](const QString& why) {
        *error = fileName + QStringLiteral(": ") + why;
        return false;
    };
    const QString notRegular =
        QStringLiteral("is %1, not a regular file (only regular files are read)");
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(fileName);
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        return refuse(QStringLiteral("cannot open: ") + qt_error_string(errno));
    if (S_ISDIR(info.st_mode))
        return refuse(QStringLiteral("is a folder, not a recording"));
    if (!S_ISREG(info.st_mode))
        return refuse(notRegular.arg(kindOf(info.st_mode)));
    // Non-blocking, and checked again once open: a FIFO put in its place
    // meanwhile must not hold the open up.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(QStringLiteral("cannot open: ") + qt_error_string(errno));
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return refuse(notRegular.arg(kindOf(info.st_mode)));
    }
    handle.reset(new Handle);
    handle->fd = fd;
    bytes = info.st_size;
#else
    const QFileInfo info(fileName);
    if (info.isDir())
        return refuse(QStringLiteral("is a folder, not a recording"));
    if (info.exists() && !info.isFile())
        return refuse(notRegular.arg(QStringLiteral("not a regular file")));
    handle.reset(new Handle);
    handle->file.setFileName(fileName);
    if (!handle->file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("cannot open: ") + handle->file.errorString());
    bytes = handle->file.size();
#endif
    // Checked after opening on both platforms, so the size is the one the open descriptor or file
    // reports.
    if (bytes > kMaxRecordingBytes)
        return refuse(QStringLiteral("too large (more than %1 bytes)").arg(kMaxRecordingBytes));
    if (bytes % 2 != 0)
        return refuse(QStringLiteral("%1 bytes, not a whole number of 16-bit samples").arg(bytes));
    return true;
}

// Reads count samples starting at sample first into out, widened to float. Several threads may
// call it at once. A file that shrank after open fails, naming the byte where it ended.
bool RecordingFile::read(qint64 first, qint64 count, float* out, QString* error) const
{
    const qint64 offset = 2 * first;
    const qint64 length = 2 * count;
    auto fail = [&](const QString& why) {
        *error = name + QStringLiteral(": read error: ") + why;
        return false;
    };
    // Bounded by the size seen at open: 1000 bytes allow first + count up to 500.
    if (!handle || first < 0 || count < 0 || offset + length > bytes)
        return fail(QStringLiteral("samples %1 to %2 are not in the recording")
                        .arg(first)
                        .arg(first + count));
    // Read in pieces of this much into a buffer of the caller's thread, and
    // decoded from there.
    constexpr qint64 kPiece = 1 << 16;
    // At most 64 KiB, and smaller for a short read.
    std::vector<uchar> buffer(static_cast<size_t>(std::min(length, kPiece)));
    qint64 done = 0;
    while (done < length) {
        const qint64 want = std::min(kPiece, length - done);
#ifdef Q_OS_UNIX
        const ssize_t got =
            ::pread(handle->fd, buffer.data(), static_cast<size_t>(want), offset + done);
        // A read interrupted by a signal is simply issued again at the same position.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(qt_error_string(errno));
#else
        qint64 got = 0;
        {
            QMutexLocker lock(&handle->lock);
            if (!handle->file.seek(offset + done))
                return fail(handle->file.errorString());
            got = handle->file.read(reinterpret_cast<char*>(buffer.data()), want);
        }
        if (got < 0)
            return fail(handle->file.errorString());
#endif
        if (got == 0)
            return fail(
                QStringLiteral("the file ends at byte %1, before the %2 bytes it held when opened")
                    .arg(offset + done)
                    .arg(bytes));
        // Example: got 5 at done 0 decodes two samples and sets done to 4. The odd byte is then
        // read again at the start of the next piece. got 1 decodes nothing and retries from the
        // same place.
        if (got % 2 != 0) {
            // A piece that stops within a sample: read the rest again with it.
            const qint64 whole = got - 1;
            if (whole == 0)
                continue;
            // done stays even, so the out index is done/2 + i.
            for (qint64 i = 0; i < whole / 2; ++i)
                out[(done + 2 * i) / 2] = qFromLittleEndian<qint16>(buffer.data() + 2 * i);
            done += whole;
            continue;
        }
        for (qint64 i = 0; i < got / 2; ++i)
            out[(done + 2 * i) / 2] = qFromLittleEndian<qint16>(buffer.data() + 2 * i);
        done += got;
    }
    return true;
}

// Allocates one block of rowBytes per row up front; a size of zero is raised to 1 byte. At the
// first failed allocation, allocated is cleared and the remaining rows stay null. The destructor
// releases whichever blocks were obtained.
RowStore::RowStore(int rows, size_t rowBytes)
    : blocks(static_cast<size_t>(std::max(rows, 0)), nullptr), bytes(std::max<size_t>(rowBytes, 1))
{
    allocated = true;
    for (void*& block : blocks) {
#ifdef Q_OS_UNIX
        // Straight from the system, so that release() gives the memory back
        // at once whatever the allocator would do with a freed block.
        void* p =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        block = p == MAP_FAILED ? nullptr : p;
#else
        block = std::malloc(bytes);
#endif
        if (!block) {
            allocated = false;
            return;
        }
    }
}

RowStore::~RowStore()
{
    for (int r = 0; r < rows(); ++r)
        release(r);
}

// A released row is set to null, so releasing it again does nothing.
void RowStore::release(int r)
{
    void*& block = blocks[static_cast<size_t>(r)];
    if (!block)
        return;
#ifdef Q_OS_UNIX
    ::munmap(block, bytes);
#else
    std::free(block);
#endif
    block = nullptr;
}

// Runs work(i, thread) for i in 0 .. count-1 on max(1, min(threads, count)) threads. Each thread
// takes the next index from a shared counter, so indices are started in order but may finish out
// of order. Returns once every thread has joined; count 0 still starts one thread, which finds
// nothing to do.
void parallelFor(int count, int threads, const std::function<void(int index, int thread)>& work)
{
    std::atomic<int> next(0);
    auto run = [&](int thread) {
        for (int i = next++; i < count; i = next++)
            work(i, thread);
    };
    const int n = std::max(1, std::min(threads, count));
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(n));
    for (int t = 0; t < n; ++t)
        pool.emplace_back(run, t);
    for (std::thread& t : pool)
        t.join();
}

// Only sizes of at least kFftMinSize get a plan. It comes from the engine's cache, so this must
// run on the planning thread before workers use it.
DopplerTransform::DopplerTransform(int pulses) : P(pulses)
{
    if (P >= kFftMinSize)
        plan = fft_plan(P, true);
}

// reIm holds P interleaved complex floats. They are copied into work's input first, so out may be
// the same memory as reIm, as runBatch uses it. work needs a capacity of at least P.
void DopplerTransform::magnitudes(const float* reIm, FftWork& work, double* out) const
{
    double* in = work.in();
    for (int j = 0; j < 2 * P; ++j)
        in[j] = reIm[j];
    fft_execute(plan, work);
    // Scaled and narrowed as A_fft leaves it, then shifted so that zero
    // Doppler sits at P/2: out[i] takes bin (i - P/2) mod P.
    const double s = 1.0 / P;
    const double* x = work.out();
    const int h = P / 2;
    auto bin = [&](int k) {
        return magnitudeOf(static_cast<float>(x[2 * k] * s), static_cast<float>(x[2 * k + 1] * s));
    };
    // Example P = 4, h = 2: out[0..3] take bins 2, 3, 0, 1.
    for (int i = 0; i < h; ++i)
        out[i] = bin(i - h + P);
    for (int i = h; i < P; ++i)
        out[i] = bin(i - h);
}

namespace {

// Pulses filtered per block: enough to write whole stretches of each
// range bin's row at once.
int pulsesPerBlock(int N)
{
    // Example: N = 1000 gives 65 pulses per block; any N above 65536 gives 1.
    return std::max(1, 65536 / N);
}

} // namespace

// Works in three stages on job.threads threads: the matched filter of every pulse, the dumps of
// the last pulse, and the transform across pulses per range bin. Setting stop ends the workers of
// the running stage. A read error gives BadInput; a dump or takeRow failure gives BadOutput; other
// failures give Failed.
BatchResult runBatch(const BatchJob& job)
{
    BatchResult result;
    const int N = job.pulseLength;
    const int P = job.pulses;
    const int threads = std::max(1, job.threads);
    // Drops the map before the result is moved out, so a failure returns no partly filled rows.
    auto failed = [&](BatchResult::Outcome outcome, const QString& why) {
        result.outcome = outcome;
        result.message = why;
        result.map.reset();
        return std::move(result);
    };
    // Also shows the message through job.status.
    auto abandon = [&](const QString& why) {
        job.status(QStringLiteral("Range Doppler Processing Failed: ") + why);
        return failed(BatchResult::Failed,
                      QStringLiteral("Range Doppler Processing Failed: ") + why);
    };

    if (P > kMaxPulses)
        return abandon(
            QStringLiteral("%1 pulses, more than the %2 the transform across pulses can take")
                .arg(P)
                .arg(kMaxPulses));
    job.status(QStringLiteral("Computing Matched Filter..."));
    if (N < 1 || N > kMaxPulseLength || P < kFftMinSize)
        return abandon(QStringLiteral("%1 pulses of %2 samples cannot be filtered").arg(P).arg(N));

    // The reference is cut or zero padded to N samples. It is kept, because the dump stage filters
    // with it again.
    std::vector<float> cal(static_cast<size_t>(N), 0.0f);
    const int n = std::min(N, job.reference.size());
    for (int i = 0; i < n; ++i)
        cal[i] = static_cast<float>(job.reference[i]);
    // Built here, on the calling thread, because planning must happen before the workers start.
    const MatchedFilterBank bank(N, cal.data(), N);
    if (!bank.ok())
        return abandon(QStringLiteral("the FFT engine has no plan left for size %1 or %2")
                           .arg(4 * N)
                           .arg(2 * N));
    const DopplerTransform doppler(P);
    if (!doppler.ok())
        return abandon(QStringLiteral("the FFT engine has no plan left for %1 pulses").arg(P));

    // One row per range bin: the P correlations (complex floats), later the
    // P magnitudes (doubles) in the same place.
    static_assert(sizeof(double) == 2 * sizeof(float),
                  "a magnitude takes the place of a correlation");
    // N rows of 8P bytes: P complex floats each, later overwritten in place by P doubles. Example
    // P = 256: 2048 bytes per row.
    result.map.reset(new RowStore(N, sizeof(double) * static_cast<size_t>(P)));
    if (!result.map->ok())
        return abandon(
            QStringLiteral("not enough memory for the correlations of %1 pulses of %2 samples "
                           "(%3 MiB)")
                .arg(P)
                .arg(N)
                .arg(8.0 * P * N / (1 << 20), 0, 'f', 0));
    RowStore& rows = *result.map;

    std::mutex lock;
    std::condition_variable changed;
    bool stop = false;
    QString readError;
    bool memoryShort = false;
    const QString noMemory = QStringLiteral("not enough memory for the transforms");

    // Matched filter, block by block of pulses.
    {
        // Example N = 1000, P = 200: B = 65, so blocks = 4, and the last block has 5 pulses.
        const int B = pulsesPerBlock(N);
        const int blocks = (P + B - 1) / B;
        std::atomic<int> nextBlock(0);
        int pulsesDone = 0;
        auto worker = [&]() {
            FftWork work(4 * N);
            std::vector<float> samples(static_cast<size_t>(B) * N);
            std::vector<float> corr(2 * static_cast<size_t>(B) * N);
            // Blocks are claimed from an atomic counter. Stop is checked before each block, so a
            // failure ends the other workers after their current block.
            for (int block = nextBlock++; block < blocks; block = nextBlock++) {
                {
                    std::lock_guard<std::mutex> guard(lock);
                    if (stop)
                        return;
                }
                const int first = block * B;
                const int count = std::min(B, P - first);
                QString error;
                // A worker without buffers reports memory shortage. Otherwise only the first read
                // error is kept.
                if (!work.ok() || !job.readPulses(first, count, samples.data(), &error)) {
                    std::lock_guard<std::mutex> guard(lock);
                    if (!work.ok())
                        memoryShort = true;
                    else if (readError.isEmpty())
                        readError = error;
                    stop = true;
                    changed.notify_all();
                    return;
                }
                for (int q = 0; q < count; ++q)
                    bank.correlate(samples.data() + size_t(q) * N, work,
                                   corr.data() + 2 * size_t(q) * N);
                // Transposes the block: pulse first+q at range bin b goes to column first+q of row
                // b. Blocks write disjoint columns, so the rows are written without the lock.
                for (int b = 0; b < N; ++b) {
                    float* row = static_cast<float*>(rows.row(b)) + 2 * size_t(first);
                    const float* c = corr.data() + 2 * size_t(b);
                    for (int q = 0; q < count; ++q) {
                        row[2 * q] = c[2 * size_t(q) * N];
                        row[2 * q + 1] = c[2 * size_t(q) * N + 1];
                    }
                }
                std::lock_guard<std::mutex> guard(lock);
                pulsesDone += count;
                changed.notify_all();
            }
        };
        std::vector<std::thread> pool;
        pool.reserve(static_cast<size_t>(std::min(threads, blocks)));
        for (int t = 0; t < std::min(threads, blocks); ++t)
            pool.emplace_back(worker);
        // Progress as range_doppler reports it: pulse i of P done.
        int reported = 0;
        int lastPercent = -1;
        for (;;) {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return stop || pulsesDone > reported; });
            const int done = pulsesDone;
            const bool stopped = stop;
            guard.unlock();
            // Steps through each pulse finished since the last wake, calling progress only when
            // the percentage changes. P = 200 gives 0, 1, … each for two pulses. The loop ends on
            // stop or when all P pulses are done.
            for (; reported < done; ++reported) {
                const int p = percent(reported, P);
                if (p != lastPercent)
                    job.progress(p);
                lastPercent = p;
            }
            if (stopped || done == P)
                break;
        }
        // Joined before the failure fields are read, so no worker still writes them.
        for (std::thread& t : pool)
            t.join();
        // A read error takes precedence over a memory shortage.
        if (!readError.isEmpty())
            return failed(BatchResult::BadInput, readError);
        if (memoryShort)
            return abandon(noMemory);
    }

    // The dump files: the last pulse's, written once.
    {
        std::vector<float> last(static_cast<size_t>(N));
        QString error;
        // Read again from the recording, because the rows now hold correlations, not samples.
        if (!job.readPulses(P - 1, 1, last.data(), &error))
            return failed(BatchResult::BadInput, error);
        // n is the count of reference samples used, which can be less than N.
        qDebug().nospace() << "numSamples: " << n;
        std::vector<ComplexSample> out(static_cast<size_t>(N), ComplexSample{0, 0, 0});
        DumpFailure dumps;
        // fftSize 4N, as the bank uses. Only the dump files and their failure are used from this
        // call; out is discarded.
        matched_filter_core(last.data(), cal.data(), N, 4 * N, out.data(), nullptr, &dumps);
        if (!dumps.file.isEmpty())
            return failed(BatchResult::BadOutput,
                          QStringLiteral("%1: %2").arg(QDir::current().absoluteFilePath(dumps.file),
                                                       dumps.reason));
    }

    // The transform across pulses, range bin by range bin, each row handed
    // on in order as soon as it and the rows before it are done. Workers
    // stay at most a few rows ahead of the taker, so that few rows wait.
    job.status(QStringLiteral("Performing FFT Across Range Bins..."));
    {
        // ahead bounds how far claims may run past the rows taken: with 4 threads, a worker waits
        // once nextRow is 8 rows beyond taken.
        const int L = N;
        const int ahead = 2 * threads;
        std::vector<QByteArray> ready(static_cast<size_t>(L));
        std::vector<char> isReady(static_cast<size_t>(L), 0);
        int nextRow = 0;
        int taken = 0;
        auto worker = [&]() {
            FftWork work(P);
            for (;;) {
                int b;
                {
                    std::unique_lock<std::mutex> guard(lock);
                    changed.wait(guard,
                                 [&] { return stop || nextRow >= L || nextRow < taken + ahead; });
                    if (stop || nextRow >= L)
                        return;
                    // Checked only after a row could be claimed, so a worker without buffers stops
                    // the whole stage.
                    if (!work.ok()) {
                        memoryShort = true;
                        stop = true;
                        changed.notify_all();
                        return;
                    }
                    b = nextRow++;
                }
                void* row = rows.row(b);
                // In place: the P complex floats of row b become its P magnitudes.
                doppler.magnitudes(static_cast<const float*>(row), work, static_cast<double*>(row));
                QByteArray text;
                // The row's text is made on the worker's thread, outside the lock. It waits in
                // ready[b] until the taker reaches b.
                if (job.rowReady)
                    job.rowReady(b, static_cast<const double*>(row), &text);
                std::lock_guard<std::mutex> guard(lock);
                ready[b] = std::move(text);
                isReady[b] = 1;
                changed.notify_all();
            }
        };
        std::vector<std::thread> pool;
        pool.reserve(static_cast<size_t>(std::min(threads, L)));
        for (int t = 0; t < std::min(threads, L); ++t)
            pool.emplace_back(worker);
        QString outputError;
        // This thread hands rows to takeRow strictly in order 0 .. L-1, waiting for each. A stop
        // before row b is ready ends the loop.
        for (int b = 0; b < L; ++b) {
            QByteArray text;
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return stop || isReady[b]; });
                if (!isReady[b])
                    break;
                text = std::move(ready[b]);
                // Releases the held text once it has been moved out.
                ready[b] = QByteArray();
            }
            QString error;
            const bool rowTaken = !job.takeRow || job.takeRow(b, text, &error);
            {
                std::lock_guard<std::mutex> guard(lock);
                if (!rowTaken) {
                    outputError = error;
                    stop = true;
                } else {
                    // Advancing taken lets waiting workers claim rows further ahead.
                    taken = b + 1;
                }
                changed.notify_all();
            }
            if (!rowTaken)
                break;
            job.progress(percent(b, 2 * qint64(L)));
        }
        for (std::thread& t : pool)
            t.join();
        // An output error takes precedence over a memory shortage.
        if (!outputError.isEmpty())
            return failed(BatchResult::BadOutput, outputError);
        if (memoryShort)
            return abandon(noMemory);
    }

    // On success the result keeps the map, each row holding P magnitudes.
    job.status(QStringLiteral("Range Doppler Processing Complete..."));
    job.progress(100);
    return result;
}

} // namespace rangedoppler
