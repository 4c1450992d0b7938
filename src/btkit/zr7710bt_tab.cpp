// The Bluetooth kit page: construction, replies, plots and files.
#include "btkit/zr7710bt_tab.h"
#include "ui_zr7710bt_tab.h"

#include "btkit/btpage.h"
#include "btkit/btprotocol.h"
#include "dsp/adcdataprocessing.h"
#include "dsp/pageseries.h"
#include "dsp/samplefile.h"
#include "dsp/timedseries.h"
#include "widgets/kitcontrols.h"
#include "widgets/parameterdialog.h"
#include "widgets/plotviews.h"

#include <qcustomplot.h>

#include <QButtonGroup>
#include <QDebug>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>

#include <climits>

namespace {

const char* const titleTexts[4] = {"Raw Data", "Beat Frequency Spectrum Plot", "Range Plot",
                                   "Doppler Plot"};

// The settings column keeps one width whatever the window does: 300 px for a
// compact dialog font, or the width its texts need where the font is wider
// (the sweep types side by side need more than 300 px in most fonts). A
// column squeezed below that cuts its labels and buttons.
void fixWidthToContents(QWidget* column)
{
    // The layouts of a page not yet shown keep sizes from before its texts were set.
    for (QLayout* layout : column->findChildren<QLayout*>())
        layout->invalidate();
    column->setFixedWidth(qMax(column->minimumWidth(), column->minimumSizeHint().width()));
}

} // namespace

zr7710bt_tab::zr7710bt_tab(QWidget* parent) : QWidget(parent), ui(new Ui::zr7710bt_tab)
{
    ui->setupUi(this);
    fixWidthToContents(ui->setup_tab);

    continuousMode = false;
    rfOn = false;
    samplePeriod = btpage::samplePeriod;
    sampleRate = btpage::sampleRate;
    saveCaptures = true;

    numCaptures = ui->numCaptures_txt->text().toInt();
    captureSamples = ui->numSampleCapture_txt->text().toInt();
    captureInterval = ui->captureInterval_txt->text().toDouble();
    captureCount = 0;

    saveLocation = QStringLiteral("Data");
    captureFolder = QStringLiteral("Data");
    saveFileName = QStringLiteral("data.txt");
    captureFileName = QStringLiteral("data.txt");
    ui->saveLoc_txt->setText(saveLocation);
    ui->save_fileName_txt->setText(saveFileName);

    messageDialog = new parameterDialog(this);
    processor = new ADCdataProcessing();

    setupPlots();

    replyDeadlineTimer = new QTimer(this);
    replyDeadlineTimer->setSingleShot(true);
    // Not early: a reply just within its time is still its request's.
    replyDeadlineTimer->setTimerType(Qt::PreciseTimer);
    connect(replyDeadlineTimer, SIGNAL(timeout()), this, SLOT(expireOverdueCapture()));
    seriesTimer = new QTimer(this);
    seriesTimer->setSingleShot(true);
    connect(seriesTimer, SIGNAL(timeout()), this, SLOT(on_startCapture_btn_clicked()));

    sweepGroup = widgets::wirePageControls(this, ui->plot_tab);

    plot();

    // Read the kit's state once the link has settled, one query at a time.
    QTimer::singleShot(1500, this, SLOT(tune()));
    QTimer::singleShot(100, this, SLOT(update_RFPower()));
    QTimer::singleShot(1000, this, SLOT(readFreqs()));
    QTimer::singleShot(300, this, SLOT(readRamptime()));
    QTimer::singleShot(400, this, SLOT(readSweepType()));
}

zr7710bt_tab::~zr7710bt_tab()
{
    delete ui;
    delete processor;
}

void zr7710bt_tab::setupPlots()
{
    rawPlot_wdgt = new QCustomPlot(ui->tab);
    rawPlot_wdgt->setObjectName(QStringLiteral("rawPlot_wdgt"));
    ui->plot_layout->addWidget(rawPlot_wdgt, 0, 0);
    spectrum_wdgt = new QCustomPlot(ui->tab_2);
    spectrum_wdgt->setObjectName(QStringLiteral("spectrum_wdgt"));
    ui->spectrum_layout->addWidget(spectrum_wdgt, 0, 0);
    rangeSpectrum_wdgt = new QCustomPlot(ui->tab_3);
    rangeSpectrum_wdgt->setObjectName(QStringLiteral("rangeSpectrum_wdgt"));
    ui->range_layout->addWidget(rangeSpectrum_wdgt, 0, 0);
    dopplerPlot_wdgt = new QCustomPlot(ui->tab_4);
    dopplerPlot_wdgt->setObjectName(QStringLiteral("dopplerPlot_wdgt"));
    ui->doppler_layout->addWidget(dopplerPlot_wdgt, 0, 0);

    const QFont titleFont(QStringLiteral("sans"), 10, QFont::Bold);
    for (int page = 0; page < 4; ++page) {
        QCustomPlot* p = plotOfPage(page);
        p->setMinimumSize(200, 150);
        widgets::buildLinePlot(p);
        plotTitles[page] = widgets::addTitle(p, QString::fromLatin1(titleTexts[page]), titleFont);
        const plotpage::Series labels =
            plotpage::pageSeries(*processor, page, {}, {}, btpage::seriesKit());
        p->xAxis->setLabel(labels.xLabel);
        p->yAxis->setLabel(labels.yLabel);
        connect(p, SIGNAL(mouseDoubleClick(QMouseEvent*)), this, SLOT(resetPlotAxes()));
        resetAxes(page);
    }
}

QCustomPlot* zr7710bt_tab::plotOfPage(int page) const
{
    switch (page) {
    case btpage::RawPage:
        return rawPlot_wdgt;
    case btpage::SpectrumPage:
        return spectrum_wdgt;
    case btpage::RangePage:
        return rangeSpectrum_wdgt;
    case btpage::DopplerPage:
        return dopplerPlot_wdgt;
    default:
        return nullptr;
    }
}

void zr7710bt_tab::resetAxes(int page)
{
    QCustomPlot* p = plotOfPage(page);
    if (!p)
        return;
    if (page == btpage::RawPage) {
        widgets::setAxisRanges(p, axisMax[page] > 0 ? axisMax[page] : 1024 * samplePeriod, -2.5,
                               2.5);
    } else {
        const double fallback = page == btpage::SpectrumPage ? sampleRate / 2 : 10;
        widgets::setAxisRanges(p, axisMax[page] > 0 ? axisMax[page] : fallback, -120, 0);
    }
    widgets::replotQueued(p);
}

void zr7710bt_tab::resetPlotAxes()
{
    for (int page = 0; page < 4; ++page) {
        if (plotOfPage(page) == sender())
            resetAxes(page);
    }
}

void zr7710bt_tab::tabChanged()
{
    plot();
}

void zr7710bt_tab::plot()
{
    if (samples.isEmpty())
        return;

    const int page = ui->plot_tab->currentIndex();
    QCustomPlot* p = plotOfPage(page);
    if (p) {
        plotpage::Sweep sweep;
        sweep.startGHz = ui->startFreq_txt->text();
        sweep.stopGHz = ui->stopFreq_txt->text();
        sweep.rampMs = ui->ramptime_txt->text();
        const plotpage::Series s =
            plotpage::pageSeries(*processor, page, samples, sweep, btpage::seriesKit());
        const QString title = QString::fromLatin1(titleTexts[page]);
        if (!s.error.isEmpty())
            qDebug().noquote() << title + QStringLiteral(": ") + s.error;
        widgets::showSeries(p, s.x, s.y);
        p->xAxis->setLabel(s.xLabel);
        p->yAxis->setLabel(s.yLabel);
        plotTitles[page]->setText(s.error.isEmpty() ? title : title + QLatin1Char('\n') + s.error);
        // The x axis follows the data when its extent changes (another sample
        // count or sweep); otherwise the user's zoom stays.
        if (!s.x.isEmpty() && s.x.last() > 0)
            widgets::followExtent(p, &axisMax[page], s.x.last());
        widgets::replotQueued(p);
    }

    if (continuousMode) {
        QTimer::singleShot(1, this, SLOT(continueCollection()));
        qDebug() << "plotting finished";
    }
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a fixed signature
void zr7710bt_tab::parseBTmsg(QByteArray msg)
{
    const btproto::Message m = btproto::parseMessage(msg);
    for (const QString& line : m.log)
        qDebug().noquote() << line;

    switch (m.keyword) {
    case btproto::Keyword::STARTF:
        ui->startFreq_txt->setText(m.value);
        break;
    case btproto::Keyword::STOPF:
        ui->stopFreq_txt->setText(m.value);
        break;
    case btproto::Keyword::RAMP:
        ui->ramptime_txt->setText(m.value);
        break;
    case btproto::Keyword::TYPE:
        if (m.sweepType >= 0) {
            if (auto* button = findChild<QRadioButton*>(btproto::sweepTypeButtonName(m.sweepType)))
                button->setChecked(true);
        }
        break;
    case btproto::Keyword::RFPOW:
        if (m.rfKnown)
            emit rf_on(m.rfOn);
        break;
    case btproto::Keyword::DATA:
        acceptFrame(m.samples);
        break;
    default:
        break;
    }
}

void zr7710bt_tab::acceptFrame(const QVector<double>& frame)
{
    samples = frame;
    // Done with the request before plot() asks for the next frame: the
    // request decides whether the frame is saved.
    captureArrived();
    plot();
}

qint64 zr7710bt_tab::awaitedReplyBytes() const
{
    return captureInFlight ? btproto::dataFrameBytes(inFlight.samples) : 0;
}

bool zr7710bt_tab::requestCapture(const CaptureRequest& request, const btproto::Command& command)
{
    // In flight before it is sent: its reply can be handed on within the
    // pause after the send.
    inFlight = request;
    captureInFlight = true;
    replyDeadlineTimer->start(int(qMin<qint64>(btpage::replyTimeoutMs(request.samples), INT_MAX)));
    const QPointer<zr7710bt_tab> alive(this);
    const bool sent = send(command);
    if (!alive)
        return false;
    if (!sent && captureInFlight) {
        // Never sent: nothing will answer it.
        captureInFlight = false;
        replyDeadlineTimer->stop();
    }
    return sent;
}

void zr7710bt_tab::captureArrived()
{
    if (!captureInFlight) {
        // Late for a request given up, or never asked for: shown, not saved.
        qDebug().noquote() << QStringLiteral(
            "DATA reply with no capture waiting for it: shown, not saved");
        return;
    }
    const CaptureRequest request = inFlight;
    captureInFlight = false;
    replyDeadlineTimer->stop();

    if (samples.size() == request.samples) {
        if (!request.file.isEmpty())
            saveData(samples, request.file);
    } else {
        // Fewer: a frame cut short (the end marker by chance within the
        // samples) or a kit that holds no more. More: a frame run together
        // with one whose end was lost. Either way not this request's frame.
        const QString text = QStringLiteral("%1 samples came back where %2 were asked for")
                                 .arg(samples.size())
                                 .arg(request.samples);
        qDebug().noquote() << text;
        if (!request.file.isEmpty())
            notify(text + QStringLiteral("; ") + request.file + QStringLiteral(" not written."));
    }

    // A step of the same collection came due while this capture was on the
    // link: the link cannot keep the interval.
    // (An interval of 0 asks for nothing but the link's pace.)
    if (request.series && request.seriesRun == seriesRun && seriesStepWaiting
        && captureCount < numCaptures && series::intervalMs(captureInterval) > 0 && !slowLinkSaid) {
        slowLinkSaid = true;
        notify(QStringLiteral(
            "The Bluetooth link takes longer than the collection interval for a capture: "
            "the captures follow one another as fast as the link carries them."));
    }
    runWaitingCapture();
}

void zr7710bt_tab::expireOverdueCapture()
{
    if (!captureInFlight)
        return;
    const CaptureRequest lost = inFlight;
    captureInFlight = false;
    qDebug().noquote() << QStringLiteral("no reply to \"%1\" within %2 ms")
                              .arg(btproto::collect(lost.samples).text)
                              .arg(btpage::replyTimeoutMs(lost.samples));
    if (!lost.file.isEmpty()) {
        notify(QStringLiteral("No samples came back for ") + lost.file
               + QStringLiteral("; not written."));
    } else if (!lost.series) {
        QString text =
            QStringLiteral("No samples came back for the capture of %1 samples").arg(lost.samples);
        // Without a reply nothing asks for the next frame.
        if (continuousMode) {
            stopContinuousCapture();
            text += QStringLiteral("; continuous capture stopped");
        }
        notify(text + QLatin1Char('.'));
    }
    runWaitingCapture();
}

void zr7710bt_tab::runWaitingCapture()
{
    // From the event loop, not from within the reply's handling.
    if (seriesStepWaiting) {
        seriesStepWaiting = false;
        QTimer::singleShot(0, this, SLOT(waitingSeriesStep()));
    } else if (collectWaiting) {
        collectWaiting = false;
        QTimer::singleShot(0, this, SLOT(waitingCollect()));
    }
}

void zr7710bt_tab::linkClosed(const QString& reason)
{
    if (!linkOpen)
        return;
    linkOpen = false;
    qDebug().noquote() << QStringLiteral("Bluetooth page: link closed: ") + reason;
    // Still to take, or still on the link.
    const bool seriesRunning = (captureCount > 0 && captureCount < numCaptures) || seriesStepWaiting
        || (captureInFlight && inFlight.series);
    const QString unwritten = captureInFlight ? inFlight.file : QString();
    captureInFlight = false;
    replyDeadlineTimer->stop();
    seriesTimer->stop();
    seriesStepWaiting = false;
    collectWaiting = false;
    collectDeferred = false;
    captureCount = 0;
    if (continuousMode)
        stopContinuousCapture();
    if (seriesRunning) {
        QString text = QStringLiteral("Bluetooth link lost: timed collection stopped");
        if (!unwritten.isEmpty())
            text += QStringLiteral("; ") + unwritten + QStringLiteral(" not written");
        notify(text + QLatin1Char('.'));
    }
}

void zr7710bt_tab::notify(const QString& text)
{
    qDebug().noquote() << text;
    QString shown = text;
    if (messageDialog->isVisible()) {
        QStringList lines = messageDialog->findChild<QLabel*>(QStringLiteral("label"))
                                ->text()
                                .split(QLatin1Char('\n'));
        lines.removeAll(text);
        // The one before and the new one: the dialog has room for no more.
        while (lines.size() > 1)
            lines.removeFirst();
        lines << text;
        shown = lines.join(QLatin1Char('\n'));
    }
    messageDialog->setText(shown);
    messageDialog->show();
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a fixed signature
void zr7710bt_tab::saveData(QVector<double> data, QString save_loc)
{
    QString error;
    if (!writeSampleFile(save_loc, data, &error)) {
        qDebug() << "error opening save file";
        notify(error);
    }
}
