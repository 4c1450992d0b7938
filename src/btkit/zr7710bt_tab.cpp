// The Bluetooth kit page: construction, replies, plots and files.
#include "zr7710bt_tab.h"
#include "ui_zr7710bt_tab.h"

#include "adcdataprocessing.h"
#include "btpage.h"
#include "btprotocol.h"
#include "parameterdialog.h"
#include "samplefile.h"

#include <qcustomplot.h>

#include <QButtonGroup>
#include <QLayout>
#include <QDebug>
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

    clock.start();
    replyDeadlineTimer = new QTimer(this);
    replyDeadlineTimer->setSingleShot(true);
    connect(replyDeadlineTimer, SIGNAL(timeout()), this, SLOT(expireOverdueCaptures()));

    connect(ui->plot_tab, SIGNAL(currentChanged(int)), this, SLOT(tabChanged()));
    connect(this, SIGNAL(rf_on(bool)), this, SLOT(set_RFPowerBtn_state(bool)));

    sweepGroup = new QButtonGroup(this);
    sweepGroup->addButton(ui->twoWayCont_rdbtn);
    sweepGroup->addButton(ui->twoWaySingle_rdbtn);
    sweepGroup->addButton(ui->oneWaySingle_rdbtn);
    sweepGroup->addButton(ui->continuousWave_rdbtn);
    connect(sweepGroup, SIGNAL(buttonClicked(QAbstractButton*)), this,
            SLOT(sweepBtnClicked(QAbstractButton*)));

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

    const btpage::Series labels[4] = {
        btpage::pageSeries(*processor, btpage::RawPage, {}, {}),
        btpage::pageSeries(*processor, btpage::SpectrumPage, {}, {}),
        btpage::pageSeries(*processor, btpage::RangePage, {}, {}),
        btpage::pageSeries(*processor, btpage::DopplerPage, {}, {}),
    };
    for (int page = 0; page < 4; ++page) {
        QCustomPlot* p = plotOfPage(page);
        p->setMinimumSize(200, 150);
        p->clearGraphs();
        p->addGraph();
        p->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
        p->plotLayout()->insertRow(0);
        plotTitles[page] = new QCPTextElement(p, QString::fromLatin1(titleTexts[page]),
                                              QFont(QStringLiteral("sans"), 10, QFont::Bold));
        p->plotLayout()->addElement(0, 0, plotTitles[page]);
        p->xAxis->setLabel(labels[page].xLabel);
        p->yAxis->setLabel(labels[page].yLabel);
        connect(p, SIGNAL(mouseDoubleClick(QMouseEvent*)), this, SLOT(resetPlotAxes()));
        resetAxes(page);
    }
}

QCustomPlot* zr7710bt_tab::plotOfPage(int page) const
{
    switch (page) {
    case btpage::RawPage: return rawPlot_wdgt;
    case btpage::SpectrumPage: return spectrum_wdgt;
    case btpage::RangePage: return rangeSpectrum_wdgt;
    case btpage::DopplerPage: return dopplerPlot_wdgt;
    default: return nullptr;
    }
}

void zr7710bt_tab::resetAxes(int page)
{
    QCustomPlot* p = plotOfPage(page);
    if (!p)
        return;
    if (page == btpage::RawPage) {
        p->yAxis->setRange(-2.5, 2.5);
        p->xAxis->setRange(0, axisMax[page] > 0 ? axisMax[page] : 1024 * samplePeriod);
    } else {
        p->yAxis->setRange(-120, 0);
        const double fallback = page == btpage::SpectrumPage ? sampleRate / 2 : 10;
        p->xAxis->setRange(0, axisMax[page] > 0 ? axisMax[page] : fallback);
    }
    p->replot(QCustomPlot::rpQueuedReplot);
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
        btpage::Sweep sweep;
        sweep.startGHz = ui->startFreq_txt->text();
        sweep.stopGHz = ui->stopFreq_txt->text();
        sweep.rampMs = ui->ramptime_txt->text();
        const btpage::Series s = btpage::pageSeries(*processor, page, samples, sweep);
        const QString title = QString::fromLatin1(titleTexts[page]);
        if (!s.error.isEmpty())
            qDebug().noquote() << title + QStringLiteral(": ") + s.error;
        p->graph(0)->setData(s.x, s.y, true);
        p->xAxis->setLabel(s.xLabel);
        p->yAxis->setLabel(s.yLabel);
        plotTitles[page]->setText(s.error.isEmpty() ? title : title + QLatin1Char('\n') + s.error);
        // The x axis follows the data when its extent changes (another sample
        // count or sweep); otherwise the user's zoom stays.
        if (!s.x.isEmpty() && s.x.last() > 0 && s.x.last() != axisMax[page]) {
            axisMax[page] = s.x.last();
            p->xAxis->setRange(0, axisMax[page]);
        }
        p->replot(QCustomPlot::rpQueuedReplot);
    }

    if (continuousMode) {
        QTimer::singleShot(1, this, SLOT(on_collect_btn_clicked()));
        qDebug() << "plotting finished";
    }
}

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
        samples = m.samples;
        plot();
        captureArrived();
        break;
    default:
        break;
    }
}

void zr7710bt_tab::expectCapture(const QString& file, int samples)
{
    PendingCapture pending;
    pending.file = file;
    pending.samples = samples;
    pending.requestedMs = clock.elapsed();
    outstandingCaptures.append(pending);
    armReplyDeadline();
}

void zr7710bt_tab::captureArrived()
{
    // A reply after the oldest request's deadline answers a later one.
    expireOverdueCaptures();
    lastReplyMs = clock.elapsed();
    // Replies come in the order of the requests; a frame nobody asked for is
    // shown and not saved.
    if (!outstandingCaptures.isEmpty()) {
        const PendingCapture pending = outstandingCaptures.takeFirst();
        if (!pending.file.isEmpty())
            saveData(samples, pending.file);
    }
    armReplyDeadline();
}

qint64 zr7710bt_tab::replyDeadline() const
{
    // The kit sends one frame after another: the oldest request's reply can
    // start no earlier than the previous reply has ended.
    const PendingCapture& oldest = outstandingCaptures.first();
    return qMax(oldest.requestedMs, lastReplyMs) + btpage::replyTimeoutMs(oldest.samples);
}

void zr7710bt_tab::armReplyDeadline()
{
    if (outstandingCaptures.isEmpty()) {
        replyDeadlineTimer->stop();
        return;
    }
    const qint64 wait = qMax<qint64>(0, replyDeadline() - clock.elapsed());
    replyDeadlineTimer->start(int(qMin<qint64>(wait, INT_MAX)));
}

void zr7710bt_tab::expireOverdueCaptures()
{
    QStringList lostFiles;
    while (!outstandingCaptures.isEmpty() && clock.elapsed() >= replyDeadline()) {
        const PendingCapture lost = outstandingCaptures.takeFirst();
        qDebug().noquote() << QStringLiteral("no reply to \"%1\" within %2 ms")
                                  .arg(btproto::collect(lost.samples).text)
                                  .arg(btpage::replyTimeoutMs(lost.samples));
        if (!lost.file.isEmpty())
            lostFiles << lost.file;
    }
    armReplyDeadline();
    if (lostFiles.isEmpty())
        return;
    const QString text = QStringLiteral("No samples came back for ") + lostFiles.join(QStringLiteral(", "))
                         + QStringLiteral("; not written.");
    qDebug().noquote() << text;
    messageDialog->setText(text);
    messageDialog->show();
}

void zr7710bt_tab::saveData(QVector<double> data, QString save_loc)
{
    QString error;
    if (!writeSampleFile(save_loc, data, &error)) {
        qDebug() << "error opening save file";
        qDebug().noquote() << error;
        messageDialog->setText(error);
        messageDialog->show();
    }
}
