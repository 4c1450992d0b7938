// Drill: a disk that refuses a save, on both kit pages, for Save Data and for
// the timed series' files. The refusals are real even for root: a "folder"
// that is a regular file, /proc, and a file-size limit that stops the write
// part way. Each refused file is said (debug lines and the page's message
// window, naming the path), and every file written before stays as it was.
// And a folder that allows no new file: the files in it are saved over in
// place, and one whose write fails keeps what it held.
#include "btkit/zr7710bt_tab.h"
#include "dsp/samplefile.h"
#include "kitsim/btfrontend.h"
#include "kitsim/kitmodel.h"
#include "lockedfolder.h"
#include "usbkit/logcapture.h"
#include "usbkit/qvkusbtab.h"
#include "visa/sessionbackend.h"
#include "visa/simprovider.h"
#include "widgets/parameterdialog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

enum class Refusal { FolderIsAFile, ProcFolder, FileSizeLimit };

// Every file under root, with its contents.
QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        files.insert(path, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

// While it lives, no file of this process may grow past `bytes`; a write
// beyond it fails (EFBIG) instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes)
    {
#ifdef Q_OS_UNIX
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = rlim_t(bytes);
        m_armed = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
#else
        Q_UNUSED(bytes);
#endif
    }
    ~FileSizeLimit()
    {
#ifdef Q_OS_UNIX
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
#endif
    }
    bool armed() const
    {
        return m_armed;
    }

private:
    bool m_armed = false;
#ifdef Q_OS_UNIX
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
#endif
};

// The simulated Bluetooth kit answering the page directly, each reply
// delivered from the event loop as the serial link delivers it.
class LoopbackKit : public QObject {
public:
    explicit LoopbackKit(zr7710bt_tab* tab)
        : m_model(QStringLiteral("QVKBT0001"), QStringLiteral("1.0.4"), 3), m_front(m_model)
    {
        connect(tab, &zr7710bt_tab::sendBTmsg, this, [this, tab](const QString& text) {
            QByteArray out = m_front.receive(text.toUtf8());
            for (int end = out.indexOf(":END\r\n"); end >= 0; end = out.indexOf(":END\r\n")) {
                const QByteArray frame = out.left(end + 6);
                out.remove(0, end + 6);
                QTimer::singleShot(0, tab, [this, tab, frame] {
                    tab->parseBTmsg(frame);
                    if (frame.startsWith("DATA:"))
                        ++dataFrames;
                });
            }
        });
    }
    int dataFrames = 0;

private:
    kitsim::KitModel m_model;
    kitsim::BtFrontEnd m_front;
};

QString dialogText(QWidget* page)
{
    auto* dialog = page->findChild<parameterDialog*>();
    if (!dialog || !dialog->isVisible())
        return QString();
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        texts << label->text();
    return texts.join('\n');
}

} // namespace

Q_DECLARE_METATYPE(Refusal)

class RefusedSaveDrill : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void usbSaveData_data() { refusals(); }
    void usbSaveData();
    void usbSeries_data() { refusals(); }
    void usbSeries();
    void btSaveData_data() { refusals(); }
    void btSaveData();
    void btSeries_data() { refusals(); }
    void btSeries();
    void usbLockedFolder_data();
    void usbLockedFolder();

private:
    void refusals();
    // The folder that refuses, and the limit that makes it refuse (if any).
    QString refusingFolder(Refusal r);
    std::unique_ptr<FileSizeLimit> arm(Refusal r);
    // The debug lines and message window of a refusal of these files.
    void checkRefused(QWidget* page, const QStringList& lines, const char* firstLine,
                      const QStringList& refused);

    QVKUSBTab* usbPage();
    zr7710bt_tab* btPage();
    std::unique_ptr<LoopbackKit> loop;
    template <typename T> static T* child(QWidget* w, const char* name)
    {
        return w->findChild<T*>(QLatin1String(name));
    }
    static void edit(QWidget* page, const char* field, const QString& text);

    QTemporaryDir* dir = nullptr;
    QString good; // the folder that takes the earlier files
    std::shared_ptr<visa::SimulatedKitsProvider> kits;
    QWidget* page = nullptr;
};

void RefusedSaveDrill::refusals()
{
    QTest::addColumn<Refusal>("refusal");
    QTest::newRow("folder is a regular file") << Refusal::FolderIsAFile;
#ifdef Q_OS_LINUX
    QTest::newRow("/proc") << Refusal::ProcFolder;
#endif
#ifdef Q_OS_UNIX
    QTest::newRow("file-size limit") << Refusal::FileSizeLimit;
#endif
}

void RefusedSaveDrill::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    good = dir->filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(good));
    QFile plain(dir->filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("a file, not a folder\n");
}

void RefusedSaveDrill::cleanup()
{
    delete page;
    page = nullptr;
    loop.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    visa::setBackend(nullptr);
    kits.reset();
    delete dir;
    dir = nullptr;
}

QString RefusedSaveDrill::refusingFolder(Refusal r)
{
    switch (r) {
    case Refusal::FolderIsAFile:
        return dir->filePath(QStringLiteral("plain"));
    case Refusal::ProcFolder:
        return QStringLiteral("/proc");
    case Refusal::FileSizeLimit:
        return good;
    }
    return QString();
}

std::unique_ptr<FileSizeLimit> RefusedSaveDrill::arm(Refusal r)
{
    if (r != Refusal::FileSizeLimit)
        return nullptr;
    // Smaller than a frame of 256 samples (about ten bytes a line).
    auto limit = std::make_unique<FileSizeLimit>(512);
    if (!limit->armed())
        qWarning("file-size limit not set");
    return limit;
}

void RefusedSaveDrill::checkRefused(QWidget* w, const QStringList& lines, const char* firstLine,
                                    const QStringList& refused)
{
    const QString all = lines.join('\n');
    for (const QString& path : refused) {
        const int at = lines.indexOf(QRegularExpression(
            QStringLiteral("^Cannot write %1: .+").arg(QRegularExpression::escape(path))));
        QVERIFY2(at > 0, qPrintable(path + QStringLiteral(" not reported in:\n") + all));
        QCOMPARE(lines.at(at - 1), QString::fromLatin1(firstLine));
    }
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Cannot write "))).size(),
             refused.size());
    // The message window shows the last refusal (the newest line where the
    // page keeps earlier messages on show above it).
    const QString shown = dialogText(w);
    QVERIFY2(shown.split('\n').last().startsWith(QStringLiteral("Cannot write ") + refused.last()
                                                 + QStringLiteral(": ")),
             qPrintable(shown));
    for (const QString& path : refused)
        QVERIFY2(!QFileInfo(path).isFile() || path.startsWith(good), qPrintable(path));
}

QVKUSBTab* RefusedSaveDrill::usbPage()
{
    kits = std::make_shared<visa::SimulatedKitsProvider>(1, 5);
    visa::setBackend(std::make_unique<visa::SessionBackend>(kits));
    ViSession rm = VI_NULL;
    viOpenDefaultRM(&rm);
    auto* tab = new QVKUSBTab(rm, kits->resourceName(0), QStringLiteral("1.0.4"),
                              QStringLiteral("VRM47250"), QStringLiteral("QVK00123"));
    page = tab;
    child<QLineEdit>(tab, "numSamples_txt")->setText(QStringLiteral("256"));
    return tab;
}

zr7710bt_tab* RefusedSaveDrill::btPage()
{
    auto* tab = new zr7710bt_tab(nullptr);
    page = tab;
    loop = std::make_unique<LoopbackKit>(tab);
    edit(tab, "numSamples_txt", QStringLiteral("256"));
    return tab;
}

void RefusedSaveDrill::edit(QWidget* w, const char* field, const QString& text)
{
    auto* line = child<QLineEdit>(w, field);
    QVERIFY(line);
    line->setText(text);
    emit line->editingFinished();
}

void RefusedSaveDrill::usbSaveData()
{
    QFETCH(Refusal, refusal);
    QVKUSBTab* tab = usbPage();
    child<QPushButton>(tab, "collect_btn")->click();
    tab->saveLocation = good;
    child<QPushButton>(tab, "save_btn")->click();
    const QMap<QString, QByteArray> before = snapshot(dir->path());
    QCOMPARE(before.size(), 2);

    // Another frame, refused.
    child<QPushButton>(tab, "collect_btn")->click();
    tab->saveLocation = refusingFolder(refusal);
    LogCapture log;
    {
        const auto limit = arm(refusal);
        child<QPushButton>(tab, "save_btn")->click();
    }
    checkRefused(tab, log.taken(), "Error Opening Save File",
                 {tab->saveLocation + QStringLiteral("/data.txt")});
    QCOMPARE(snapshot(dir->path()), before);
    QCOMPARE(tab->samples.size(), 256);
}

void RefusedSaveDrill::usbSeries()
{
    QFETCH(Refusal, refusal);
    QVKUSBTab* tab = usbPage();
    tab->captureFileName = QStringLiteral("series.txt");
    tab->numCaptures = 2;
    tab->captureSamples = 256;
    tab->captureInterval = 0.01;
    tab->captureFolder = good;
    child<QPushButton>(tab, "startCapture_btn")->click();
    QTRY_COMPARE(snapshot(good).size(), 2);
    QTRY_COMPARE(tab->captureCount, 0);
    const QMap<QString, QByteArray> before = snapshot(dir->path());

    tab->captureFolder = refusingFolder(refusal);
    const QStringList refused{tab->captureFolder + QStringLiteral("/series0.txt"),
                              tab->captureFolder + QStringLiteral("/series1.txt")};
    QStringList lines;
    {
        LogCapture log;
        const auto limit = arm(refusal);
        child<QPushButton>(tab, "startCapture_btn")->click();
        QTRY_VERIFY((lines << log.taken()).filter(QStringLiteral("Cannot write ")).size() == 2);
        QTRY_COMPARE(tab->captureCount, 0);
        lines << log.taken();
    }
    checkRefused(tab, lines, "Error Opening Save File", refused);
    QCOMPARE(snapshot(dir->path()), before);
    // The page goes on: nothing is left half done, and the next Collect runs.
    QVERIFY(!tab->busy);
    QVERIFY(!tab->capturePending);
    child<QPushButton>(tab, "collect_btn")->click();
    QCOMPARE(tab->samples.size(), 256);
}

void RefusedSaveDrill::btSaveData()
{
    QFETCH(Refusal, refusal);
    zr7710bt_tab* tab = btPage();
    child<QPushButton>(tab, "collect_btn")->click();
    QTRY_COMPARE(loop->dataFrames, 1);
    edit(tab, "saveLoc_txt", good);
    child<QPushButton>(tab, "save_btn")->click();
    const QMap<QString, QByteArray> before = snapshot(dir->path());
    QCOMPARE(before.size(), 2);

    child<QPushButton>(tab, "collect_btn")->click();
    QTRY_COMPARE(loop->dataFrames, 2);
    const QString folder = refusingFolder(refusal);
    edit(tab, "saveLoc_txt", folder);
    LogCapture log;
    {
        const auto limit = arm(refusal);
        child<QPushButton>(tab, "save_btn")->click();
    }
    checkRefused(tab, log.taken(), "error opening save file",
                 {folder + QStringLiteral("/data.txt")});
    QCOMPARE(snapshot(dir->path()), before);
}

void RefusedSaveDrill::btSeries()
{
    QFETCH(Refusal, refusal);
    zr7710bt_tab* tab = btPage();
    edit(tab, "numCaptures_txt", QStringLiteral("2"));
    edit(tab, "numSampleCapture_txt", QStringLiteral("256"));
    edit(tab, "captureInterval_txt", QStringLiteral("0.05"));
    edit(tab, "saveNameCapture_txt", QStringLiteral("series.txt"));
    edit(tab, "saveFolderCapture_txt", good);
    child<QPushButton>(tab, "startCapture_btn")->click();
    QTRY_COMPARE(snapshot(good).size(), 2);
    // The step that ends the series, one interval after the last request.
    QTest::qWait(200);
    const QMap<QString, QByteArray> before = snapshot(dir->path());

    const QString folder = refusingFolder(refusal);
    edit(tab, "saveFolderCapture_txt", folder);
    const QStringList refused{folder + QStringLiteral("/series0.txt"),
                              folder + QStringLiteral("/series1.txt")};
    QStringList lines;
    {
        LogCapture log;
        const auto limit = arm(refusal);
        const int frames = loop->dataFrames;
        child<QPushButton>(tab, "startCapture_btn")->click();
        QTRY_COMPARE(loop->dataFrames, frames + 2);
        lines << log.taken();
    }
    checkRefused(tab, lines, "error opening save file", refused);
    QCOMPARE(snapshot(dir->path()), before);
}

void RefusedSaveDrill::usbLockedFolder_data()
{
    QTest::addColumn<bool>("series");  // the timed series' files, else Save Data
    QTest::addColumn<bool>("failing"); // the write also stops part way
    QTest::newRow("Save Data") << false << false;
    QTest::newRow("timed series") << true << false;
#ifdef Q_OS_UNIX
    QTest::newRow("Save Data, file-size limit") << false << true;
    QTest::newRow("timed series, file-size limit") << true << true;
#endif
}

void RefusedSaveDrill::usbLockedFolder()
{
    QFETCH(bool, series);
    QFETCH(bool, failing);
    QVKUSBTab* tab = usbPage();
    const QStringList names = series
        ? QStringList{QStringLiteral("series0.txt"), QStringLiteral("series1.txt")}
        : QStringList{QStringLiteral("data.txt")};
    QStringList paths;
    // Earlier files, smaller than the limit below, so that what they held
    // can be put back within it.
    for (const QString& name : names) {
        paths << good + QLatin1Char('/') + name;
        QVERIFY(writeSampleFile(paths.last(), QVector<double>(16, 0.125)));
    }
    const QMap<QString, QByteArray> before = snapshot(dir->path());
    tab->saveLocation = good;
    tab->captureFolder = good;
    tab->captureFileName = QStringLiteral("series.txt");
    tab->numCaptures = 2;
    tab->captureSamples = 256;
    tab->captureInterval = 0.01;

    LockedFolder lock(good);
    if (!lock.locked())
        QSKIP(qPrintable(QStringLiteral("the folder cannot be locked here: ") + lock.problem));
    QStringList lines;
    {
        LogCapture log;
        const auto limit = failing ? std::make_unique<FileSizeLimit>(512) : nullptr;
        if (series) {
            child<QPushButton>(tab, "startCapture_btn")->click();
            QTRY_VERIFY(tab->captureCount == 1);
            QTRY_COMPARE(tab->captureCount, 0);
        } else {
            child<QPushButton>(tab, "collect_btn")->click();
            child<QPushButton>(tab, "save_btn")->click();
        }
        lines << log.taken();
    }
    if (failing) {
        checkRefused(tab, lines, "Error Opening Save File", paths);
        QCOMPARE(snapshot(dir->path()), before);
        return;
    }
    // Saved over, in place: no other file, and no message.
    QVERIFY2(lines.filter(QStringLiteral("Cannot write")).isEmpty(), qPrintable(lines.join('\n')));
    QVERIFY(!tab->messageDialog->isVisible());
    QCOMPARE(snapshot(dir->path()).keys(), before.keys());
    for (const QString& path : paths) {
        const SampleFileContents file = readSampleFile(path);
        QCOMPARE(file.samples.size(), 256);
        QVERIFY(file.samples != QVector<double>(256, 0.125));
    }
    if (!series)
        QCOMPARE(readSampleFile(paths.first()).samples.size(), tab->samples.size());
}

QTEST_MAIN(RefusedSaveDrill)
#include "test_refusedsave.moc"
