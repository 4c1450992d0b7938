#ifndef KC_USBKIT_QVKUSBTAB_H
#define KC_USBKIT_QVKUSBTAB_H

#include "dsp/pageseries.h"
#include "visa/visa.h"
#include "widgets/filedialogs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCPColorMap;
class QCPColorScale;
class QCustomPlot;
class QCPTextElement;
class ADCdataProcessing;
class parameterDialog;

namespace Ui {
class QVKUSBTab;
}

// The page for one USB kit. It keeps the sweep settings on show in step with
// the kit (a settings refresh one second after the previous one ended, only
// while the page is on show), turns button presses into kit commands, and
// runs at most one exchange with the kit at a time: each exchange opens a
// device session, does its work and closes the session again.
class QVKUSBTab : public QWidget {
    Q_OBJECT
public:
    QVKUSBTab(ViSession rm, QString resourceName, QString firmware, QString model,
              QString serialNumber, QWidget* parent = 0);
    ~QVKUSBTab() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Stops the refresh timer if it runs, then starts it.
    void restartRefreshTimer();

    // A dialog of this page is open: a modal loop the page runs (a file
    // dialog, a message box) or its message dialog on show. The page must
    // outlive it, so the window closes no page while any page holds one.
    bool holdsDialog() const;

    // Single-shot, 1000 ms; its timeout runs a settings refresh.
    QTimer* refreshTimer = nullptr;

    // Identity, as the USB search found it.
    ViSession rm;
    QString resourceName;
    QString firmware;
    QString model;
    QString serialNumber;

    // One exchange at a time: the running exchange's device session, whether
    // one runs, and what was asked for meanwhile.
    ViSession session = VI_NULL;
    bool busy = false;
    QStringList commandQueue;
    bool capturePending = false;
    bool collectPending = false;

    // Last RF state the kit reported.
    bool rfOn = false;

    // ADC time base: 4.505e-5 s on firmware 1.1.0, else 5e-5 s.
    double samplePeriod = 5e-5;
    double sampleRate = 20000.0;

    // Captures.
    QVector<double> samples;
    // Why the frame on show did not arrive whole (empty when it did). Such a
    // frame is shown, but never saved.
    QString frameProblem;
    QVector<double> previousSamples;
    QList<QVector<double>> captureHistory;
    bool captureAverage = false;
    bool subtractAverage = false;
    bool twoPulseCancellation = false;
    bool continuousMode = false;
    int numCaptures = 0;
    int captureCount = 0;
    // Steps of a series scheduled before it was stopped carry an older run
    // number and do nothing.
    int seriesRun = 0;
    int captureSamples = 0;
    double captureInterval = 0.0;
    bool saveCaptures = true;

    // Files.
    QString saveLocation;
    QString saveFileName;
    QString captureFolder;
    QString captureFileName;
    QStringList loadedFiles;

    parameterDialog* messageDialog = nullptr;
    QButtonGroup* sweepGroup = nullptr;
    ADCdataProcessing* processor = nullptr;

    // Line plots. rawTimeMax is the time of the last sample on the raw plot's
    // time axis, maxRange the largest range of the last range profile (the
    // range plot's reset button goes back to 0 .. maxRange). Before the first
    // data they hold a 1024-sample frame's last sample time and the range of
    // the highest beat frequency at the kit's power-up sweep.
    double rawTimeMax = 0.0;
    double maxRange = 0.0;
    // The first range profile fits the range plot's axes; later ones keep
    // the user's zoom.
    bool resetRangeAxesPending = true;
    // Continuous collection's next Collect, 1 ms after a plot. One timer, so
    // that however often plot() runs (a page change, a loaded file) only one
    // next frame is ever waiting, and switching off can cancel it.
    QTimer* continuousTimer = nullptr;
    // Why the last spectrum, range profile or Doppler spectrum could not be
    // drawn; each said once, not per frame, and again after a frame that
    // could be drawn.
    QString spectrumProblem;
    // Whether a torn frame has been shown since the last whole one: a run of
    // them is said once.
    bool tornFrameShown = false;
    // The stop of polling the user was last told of; empty once a refresh
    // pass succeeds again.
    QString pollingProblem;
    // Modal loops the page runs at the moment.
    int modalLoops = 0;
    // A device session could not be opened: the window is to replace the page.
    bool kitLost = false;
    QString rangeProblem;
    QString dopplerProblem;

    // Time-history maps: one column per capture plotted on page 4 or 5, 149
    // columns used in turn. A map is resized (and cleared) whenever the
    // sample count changes; 0 rows means no capture has reached it yet.
    // Cells not written since hold NaN: drawn as the background, and left
    // out of the colour range.
    QCPColorMap* rawTimeMap = nullptr;
    QCPColorScale* rawTimeScale = nullptr;
    QCPColorMap* freqTimeMap = nullptr;
    QCPColorScale* freqTimeScale = nullptr;
    QCPTextElement* freqTimeTitle = nullptr;
    double rawTimeRows = 0;
    double freqTimeRows = 0;
    quint8 rawTimeColumn = 0;
    quint8 freqTimeColumn = 0;
    // The first update of each map fits its axes; later ones keep the
    // user's zoom and pan.
    bool rescaleRawTimePending = true;
    bool rescaleFreqTimePending = true;
    // Why the sweep settings give the frequency map no value axis, as last
    // reported (empty while they do).
    QString freqTimeAxisProblem;

    // The file dialogs, replaceable so that the page can be driven without a
    // user.
    widgets::FileDialogs fileDialogs = widgets::realFileDialogs();

signals:
    void rf_on(bool s);

    // Forwarded from the line edits by the form's connection by name; they
    // pause the settings refresh while the user edits.
    void on_startFreq_txt_selectionChanged();
    void on_startFreq_txt_textEdited();
    void on_startFreq_txt_editingFinished();
    void on_stopFreq_txt_selectionChanged();
    void on_stopFreq_txt_textEdited();
    void on_stopFreq_txt_editingFinished();
    void on_ramptime_txt_selectionChanged();
    void on_ramptime_txt_textEdited();
    void on_ramptime_txt_editingFinished();
    void on_numSamples_txt_selectionChanged();
    void on_numSamples_txt_textEdited();
    void on_numSamples_txt_editingFinished();
    void on_saveLoc_txt_selectionChanged();
    void on_saveLoc_txt_textEdited();
    void on_saveLoc_txt_editingFinished();
    void on_save_fileName_txt_selectionChanged();
    void on_save_fileName_txt_textEdited();
    void on_saveFolderCapture_txt_selectionChanged();
    void on_saveFolderCapture_txt_textEdited();
    void on_saveFolderCapture_txt_editingFinished();
    void on_saveNameCapture_txt_selectionChanged();
    void on_saveNameCapture_txt_textEdited();

    // A file name field has been stored.
    void editingFinished();
    // A device session could not be opened.
    void connectionLost();
    // A dialog the page held open has been closed (others may still be open).
    void dialogsClosed();
    // Something the user is to see on the window's status line.
    void errorReported(QString message);

public slots:
    void tabsChanged();
    void closeTab();

private slots:
    void set_RFPowerBtn_state(bool s);
    void refreshInterface();
    void sendVisaMessages();
    void sweepBtnClicked(QAbstractButton* btn);
    void on_rf_power_btn_clicked();
    void on_setFreqs_btn_clicked();
    void on_setRamp_btn_clicked();
    void on_start_btn_clicked();
    void on_stop_btn_clicked();
    void on_numCaptures_txt_editingFinished();
    void on_numSampleCapture_txt_editingFinished();
    void on_captureInterval_txt_cursorPositionChanged(int arg1, int arg2);
    void on_captureInterval_txt_editingFinished();
    void on_saveData_ckbx_clicked(bool checked);
    void on_twoPulseCancellation_btn_clicked(bool checked);
    void on_capAverage_btn_clicked(bool checked);
    void on_subtractAverage_ckbx_clicked(bool checked);

    void collectData();
    void captureData();
    void on_collect_btn_clicked();
    void on_startCapture_btn_clicked();
    void on_continuousCapture_btn_clicked(bool checked);

    void on_save_fileName_txt_editingFinished();
    void on_saveNameCapture_txt_editingFinished();
    void on_save_btn_clicked();
    void on_browse_btn_clicked();
    void on_browsCollection_btn_clicked();
    void on_load_btn_clicked();

    void on_setFreqAxis_rdbn_clicked();
    void on_setRangeAxis_rdbn_clicked();
    void on_setVelocityAxis_rdbn_clicked();

    void plot();
    void tabChanged();

    // Zoom boxes: the wheel zooms along the checked axes only, and not at
    // all with both unchecked. Dragging always pans.
    void on_rawPlot_zoomX_clicked(bool checked);
    void on_rawPlot_zoomY_clicked(bool checked);
    void on_specPlot_zoomX_clicked(bool checked);
    void on_specPlot_zoomY_clicked(bool checked);
    void on_rangePlot_zoomX_clicked(bool checked);
    void on_rangePlot_zoomY_clicked(bool checked);
    void on_doppler_zoomX_clicked(bool checked);
    void on_doppler_zoomY_clicked(bool checked);
    void on_rawTime_zoomX_clicked(bool checked);
    void on_rawTime_zoomY_clicked(bool checked);
    void on_freqVtime_zoomX_clicked(bool checked);
    void on_freqVtime_zoomY_clicked(bool checked);

    // Reset buttons of the six plot pages.
    void on_zoomRaw2Fit_btn_clicked();
    void on_specPlot_axesReset_btn_clicked();
    void on_resetRangeAxes_btn_clicked();
    void on_resetDopplerAxes_btn_clicked();
    void on_resetRawTimeAxes_btn_clicked();
    void on_resetFreqVTimeAxes_btn_clicked();

private:
    ViStatus openSession();
    // Sets busy and opens the session; on failure takes the connection-loss
    // path and returns false.
    bool beginExchange();
    void endExchange();
    // What runs after an exchange: a pending capture or Collect, else the
    // queued commands, else the refresh timer when polling is to resume.
    void followUp(bool resumePolling);
    // sendVisaMessages(); false only when the device session could not be
    // opened (the connection-loss path has then been taken).
    bool sendQueue();
    // Reads a frame of n samples on the open session as volts and writes its
    // debug lines; the first failed read ends the frame. *problem says why
    // the frame did not arrive whole (empty when it did).
    QVector<double> readFrame(int n, ViStatus* readStatus, QString* problem);
    // After a frame: remembers whether it arrived whole and, when it did not,
    // says so in the message dialog, once per run of torn frames unless
    // `stopped` (a capture that stops is always said). `text` is the whole message.
    void noteFrame(const QString& problem, const QString& text, bool stopped);
    // Ends continuous collection as its button's click would, without the
    // further frame.
    void stopContinuous();
    // Tells the window, once, that polling stopped and why.
    void reportPollingStopped(const QString& problem);
    // Shows text in the message dialog, widened (within its bounds) when the
    // text does not fit its height otherwise.
    void showMessage(const QString& text);
    // Runs a modal loop (a dialog's exec) with the page held open. Returns
    // false when the answer is to be dropped: the kit went away meanwhile
    // and the page is about to be replaced.
    bool runModal(const std::function<void()>& loop);
    // Queues commands and sends them; false when the kit could not be reached.
    bool queueAndSend(const QStringList& commands);
    // Shows a modal message box; returns false if the page went away meanwhile.
    bool showMessageBox(const QString& text);

    // Plot pages, in the order of the plot tab widget: the line plot pages
    // both kits show, then the two time-history maps.
    enum PlotPage {
        RawPage = plotpage::RawPage,
        SpectrumPage = plotpage::SpectrumPage,
        RangePage = plotpage::RangePage,
        DopplerPage = plotpage::DopplerPage,
        RawTimePage,
        FreqTimePage
    };

    // Where a frame comes from. Each origin has its own rule (see acceptFrame).
    enum class FrameOrigin { Collect, Series, Loaded };
    // The one way in for a frame (qvkusbtab_capture.cpp, with plot()): Collect keeps the
    // frame before for clutter cancellation and feeds the averaging history;
    // the timed series takes its frames as they came; a loaded frame keeps
    // the frame before and counts as whole. Then plot() draws it.
    void acceptFrame(const QVector<double>& frame, FrameOrigin origin);

    // Line plots (qvkusbtab_plots.cpp): titles, graphs and interactions of
    // the raw, spectrum, range and Doppler plots, and what plot() draws on
    // each from the working vector w.
    void buildLinePlots();
    // A bold title above a plot, in a new top row of its layout.
    static QCPTextElement* addTitle(QCustomPlot* plot, const QString& text);
    // What the plot pages need of this kit: its time base, and the Doppler
    // plot over the Doppler shift in Hz.
    plotpage::Kit seriesKit() const;
    // The labels of a line plot page before any frame.
    void setLabels(QCustomPlot* plot, int page) const;
    // Power from -120 to 0 dBm over x from 0 to xUpper.
    static void setPowerRanges(QCustomPlot* plot, double xUpper);
    // Draws line plot page `page` from the working vector w.
    void plotLine(int page, const QVector<double>& w);
    // A spectrum, range or Doppler series on its plot, or no curve with its
    // error said once (prefixed by the page's name); true when drawn.
    static bool showLevels(QCustomPlot* plot, const plotpage::Series& s, const QString& page,
                           QString* lastProblem);

    // Time-history maps (qvkusbtab_maps.cpp). plot() hands the working vector
    // to the map of plot page 4 or 5. updateFreqTimeAxis() fits the frequency
    // map's value axis to the axis choice, the sweep settings on show and the
    // kit's sample rate, and the colours to the levels; it fits the view when
    // the rows mean something new, and with fitView always (a click on an
    // axis button).
    void buildTimeMaps();
    void updateRawTimeMap(const QVector<double>& w);
    void updateFreqTimeMap(const QVector<double>& w);
    void updateFreqTimeAxis(bool fitView = false);

    // Data files (qvkusbtab_files.cpp). saveData writes one frame as a sample
    // text file at path (the timed series calls it for each of its frames);
    // a failure is logged and shown in messageDialog, and returns false.
    bool saveData(const QVector<double>& data, const QString& path);
    // Asks for a folder to save in; false when cancelled or when the answer
    // is to be dropped (see runModal).
    bool askFolder(QString* folder);
    void loadData(const QStringList& files);
    Ui::QVKUSBTab* ui;
};

#endif
