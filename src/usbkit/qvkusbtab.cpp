// The USB kit page: construction, the refresh timer and the page's life.
#include "usbkit/qvkusbtab.h"

#include "dsp/adcdataprocessing.h"
#include "ui_qvkusbtab.h"
#include "widgets/kitcontrols.h"
#include "widgets/parameterdialog.h"

#include "kit/kitrules.h"
#include <QButtonGroup>
#include <QDir>

#include <QAbstractButton>
#include <QEvent>
#include <QLayout>
#include <QPointer>

namespace {
constexpr int refreshIntervalMs = 1000;
constexpr int historyLength = 10;
constexpr int historySamples = 1024;
const char* const defaultFileName = "data.txt";

// The setup column keeps one width whatever the window does. It is laid out
// for a compact dialog font at 300 px; with a wider font (another platform's,
// or a high-DPI screen) it takes the width its texts need instead of cutting
// them off.
void fixWidthToContents(QWidget* column)
{
    // The layouts of a page not yet shown keep sizes from before its texts were set.
    for (QLayout* layout : column->findChildren<QLayout*>())
        layout->invalidate();
    const int needed = column->minimumSizeHint().width();
    if (needed > column->maximumWidth())
        column->setFixedWidth(needed);
}

// The plot pages are at least 400 px wide, and never narrower than their
// zoom rows need: a page squeezed below that cuts the texts of those rows.
void widenToContents(QWidget* pages)
{
    for (QLayout* layout : pages->findChildren<QLayout*>())
        layout->invalidate();
    const int needed = pages->minimumSizeHint().width();
    if (needed > pages->minimumWidth())
        pages->setMinimumWidth(needed);
}
} // namespace

QVKUSBTab::QVKUSBTab(ViSession rm, QString resourceName, QString firmware, QString model,
                     QString serialNumber, QWidget* parent)
    : QWidget(parent), rm(rm), ui(new Ui::QVKUSBTab)
{
    ui->setupUi(this);
    fixWidthToContents(ui->setup_tab);
    widenToContents(ui->plot_tab);

    refreshTimer = new QTimer(this);
    refreshTimer->setSingleShot(true);
    refreshTimer->setInterval(refreshIntervalMs);
    connect(refreshTimer, SIGNAL(timeout()), this, SLOT(refreshInterface()));

    // Selecting or typing in a field pauses the refresh so it cannot overwrite
    // what the user is writing; finishing the edit resumes it.
    const char* const pausing[] = {
        SIGNAL(on_startFreq_txt_selectionChanged()),
        SIGNAL(on_startFreq_txt_textEdited()),
        SIGNAL(on_stopFreq_txt_selectionChanged()),
        SIGNAL(on_stopFreq_txt_textEdited()),
        SIGNAL(on_ramptime_txt_selectionChanged()),
        SIGNAL(on_ramptime_txt_textEdited()),
        SIGNAL(on_numSamples_txt_selectionChanged()),
        SIGNAL(on_numSamples_txt_textEdited()),
        SIGNAL(on_saveLoc_txt_selectionChanged()),
        SIGNAL(on_saveLoc_txt_textEdited()),
        SIGNAL(on_save_fileName_txt_selectionChanged()),
        SIGNAL(on_save_fileName_txt_textEdited()),
        SIGNAL(on_saveFolderCapture_txt_selectionChanged()),
        SIGNAL(on_saveFolderCapture_txt_textEdited()),
        SIGNAL(on_saveNameCapture_txt_selectionChanged()),
        SIGNAL(on_saveNameCapture_txt_textEdited()),
    };
    for (const char* signal : pausing)
        connect(this, signal, refreshTimer, SLOT(stop()));
    const char* const resuming[] = {
        SIGNAL(on_startFreq_txt_editingFinished()),
        SIGNAL(on_stopFreq_txt_editingFinished()),
        SIGNAL(on_ramptime_txt_editingFinished()),
        SIGNAL(on_numSamples_txt_editingFinished()),
        SIGNAL(on_saveLoc_txt_editingFinished()),
        SIGNAL(on_saveFolderCapture_txt_editingFinished()),
        SIGNAL(editingFinished()),
    };
    for (const char* signal : resuming)
        connect(this, signal, refreshTimer, SLOT(start()));

    this->resourceName = std::move(resourceName);
    this->firmware = std::move(firmware);
    this->model = std::move(model);
    this->serialNumber = std::move(serialNumber);
    continuousMode = false;
    twoPulseCancellation = false;
    rfOn = false;

    samplePeriod = kit::samplePeriodForFirmware(this->firmware);
    sampleRate = 1.0 / samplePeriod;

    ui->subtractAverage_ckbx->hide();
    saveCaptures = true;

    numCaptures = ui->numCaptures_txt->text().toInt();
    captureSamples = ui->numSampleCapture_txt->text().toInt();
    captureInterval = ui->captureInterval_txt->text().toDouble();
    captureCount = 0;

    for (int i = 0; i < historyLength; ++i)
        captureHistory.append(QVector<double>(historySamples, 0.0));

    messageDialog = new parameterDialog(this);
    // However it goes (OK, Cancel, closed, hidden), its closing may let a
    // search that waits for the page's dialogs run.
    messageDialog->installEventFilter(this);

    saveLocation = QDir::currentPath();
    captureFolder = QDir::currentPath();
    saveFileName = QString::fromLatin1(defaultFileName);
    captureFileName = QString::fromLatin1(defaultFileName);
    ui->saveFolderCapture_txt->setText(captureFolder);
    ui->saveNameCapture_txt->setText(captureFileName);
    ui->saveLoc_txt->setText(saveLocation);
    ui->save_fileName_txt->setText(saveFileName);

    processor = new ADCdataProcessing();
    captureAverage = false;

    // The line plots first, then the two time-history maps.
    buildLinePlots();
    buildTimeMaps();
    // The raw plot shows a whole frame's time and the ADC's full scale.
    on_zoomRaw2Fit_btn_clicked();
    continuousTimer = new QTimer(this);
    continuousTimer->setSingleShot(true);
    continuousTimer->setInterval(1);
    connect(continuousTimer, SIGNAL(timeout()), this, SLOT(on_collect_btn_clicked()));

    sweepGroup = widgets::wirePageControls(this, ui->plot_tab);

    plot();
    // A new page talks to its kit only once it is started or shown.
    refreshTimer->stop();
}

QVKUSBTab::~QVKUSBTab()
{
    messageDialog->removeEventFilter(this);
    delete processor;
    delete ui;
}

void QVKUSBTab::restartRefreshTimer()
{
    if (refreshTimer->isActive())
        refreshTimer->stop();
    refreshTimer->start();
}

void QVKUSBTab::tabsChanged()
{
    // Only the page on show polls its kit.
    refreshTimer->stop();
    if (isVisible())
        refreshTimer->start();
}

void QVKUSBTab::closeTab()
{
    refreshTimer->stop();
    close();
    deleteLater();
}

bool QVKUSBTab::holdsDialog() const
{
    return modalLoops > 0 || (messageDialog && messageDialog->isVisible());
}

bool QVKUSBTab::runModal(const std::function<void()>& loop)
{
    // Timers go on firing inside the loop, and one of them may lose the kit;
    // the window then waits for this loop to end before it replaces the page.
    QPointer<QVKUSBTab> self(this);
    ++modalLoops;
    loop();
    if (!self)
        return false;
    --modalLoops;
    if (!holdsDialog())
        emit dialogsClosed();
    return !kitLost;
}

void QVKUSBTab::showMessage(const QString& text)
{
    messageDialog->setText(text);
    // The dialog keeps its form's fixed height for every text that fits it;
    // a longer one first gets the widest the dialog may be, and then, if it
    // still does not fit, the height it needs, so that it is never cut off.
    QLayout* layout = messageDialog->layout();
    const int formHeight = messageDialog->minimumHeight();
    int width = messageDialog->width();
    int height = formHeight;
    if (layout && layout->hasHeightForWidth()) {
        if (layout->totalHeightForWidth(width) > formHeight)
            width = messageDialog->maximumWidth();
        height = qMax(formHeight, layout->totalHeightForWidth(width));
    }
    messageDialog->setMaximumHeight(height);
    messageDialog->resize(width, height);
    messageDialog->show();
}

bool QVKUSBTab::eventFilter(QObject* watched, QEvent* event)
{
    // The window checks again, later, whether any dialog is still open.
    if (watched == messageDialog && event->type() == QEvent::Hide && modalLoops == 0)
        emit dialogsClosed();
    return QWidget::eventFilter(watched, event);
}
