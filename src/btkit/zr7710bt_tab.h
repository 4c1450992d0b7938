// The page for the kit reached over the Bluetooth serial link ("QVK BT"): the
// sweep and RF controls, single, continuous and timed collection, the four
// plot pages and the sample files. Commands leave through sendBTmsg; every
// framed reply comes back through parseBTmsg.
#ifndef KC_BTKIT_ZR7710BT_TAB_H
#define KC_BTKIT_ZR7710BT_TAB_H

#include "widgets/filedialogs.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLineEdit;
class QButtonGroup;
class QTimer;
class QCPTextElement;
class QCustomPlot;
class ADCdataProcessing;
class parameterDialog;

namespace btproto {
struct Command;
}

namespace Ui {
class zr7710bt_tab;
}

class zr7710bt_tab : public QWidget {
    Q_OBJECT
public:
    explicit zr7710bt_tab(QWidget* parent);
    ~zr7710bt_tab() override;

    // The file dialogs, replaceable so that the page can be driven without a
    // user; the page asks only for folders.
    widgets::FileDialogs fileDialogs = widgets::realFileDialogs();

    // Bytes of the reply the page waits for (a DATA frame), 0 when it waits
    // for none: the link keeps that much of a frame in progress.
    qint64 awaitedReplyBytes() const;

signals:
    void sendBTmsg(QString msg);
    void rf_on(bool p);

private slots:
    void on_setFreqs_btn_clicked();
    void readFreqs();
    void setSweepType(int type);
    void setRamptime(int type);
    void startSweep();
    void stopSweep();
    void on_stop_btn_clicked();
    void on_start_btn_clicked();
    void on_numSamples_txt_editingFinished();
    void on_collect_btn_clicked();
    void tabChanged();
    void on_browsCollection_btn_clicked();
    void on_numCaptures_txt_editingFinished();
    void on_numSampleCapture_txt_editingFinished();
    void on_captureInterval_txt_cursorPositionChanged(int arg1, int arg2);
    void on_saveData_ckbx_clicked(bool checked);
    void update_RFPower();
    void tune();
    void set_RFPowerBtn_state(bool s);
    void on_rf_power_btn_clicked();
    void readSweepType();
    void sweepBtnClicked(QAbstractButton* btn);
    void startQVK();
    void on_browse_btn_clicked();
    void saveData(QVector<double> data, QString save_loc);
    void on_startCapture_btn_clicked();
    void on_save_fileName_txt_editingFinished();
    void on_captureInterval_txt_editingFinished();
    void on_save_btn_clicked();
    void on_setRamp_btn_clicked();
    void readRamptime();
    void on_continuousCapture_btn_clicked(bool checked);
    // The folder and name fields are read like any other field of the form.
    void on_saveLoc_txt_editingFinished();
    void on_saveFolderCapture_txt_editingFinished();
    void on_saveNameCapture_txt_editingFinished();
    // Double-click on a plot: back to its initial axes.
    void resetPlotAxes();
    // The capture in flight is overdue: it is given up and reported.
    void expireOverdueCapture();
    // Collects and timed-collection steps that were put off, run from the
    // event loop: the next frame of continuous collection, a Collect that
    // waited for a pause or for the capture in flight, a step that waited.
    // None of them goes out once the link is closed.
    void continueCollection();
    void waitingCollect();
    void waitingSeriesStep();

public slots:
    void parseBTmsg(QByteArray msg);
    // The link's port is closed: nothing sent from now on is answered, so
    // collection stops and nothing is awaited.
    void linkClosed(const QString& reason);

private:
    // The one way in for a frame: every frame comes as a DATA reply, for a
    // Collect, continuous collection or a step of the timed collection
    // alike; the request in flight says whether it is saved.
    void acceptFrame(const QVector<double>& frame);
    void plot();
    // 100 ms with the event loop running, so replies are handled meanwhile.
    // False when the page was deleted meanwhile: the caller must not touch it.
    bool shortDelay();
    // Sends one command, with its pause; false when the link is closed and it
    // did not go, or when the page went in the pause.
    bool send(const btproto::Command& command);
    void setupPlots();
    QCustomPlot* plotOfPage(int page) const;
    void resetAxes(int page);
    // A message in messageDialog. One already on show is kept and the new one
    // put under it, so that one report never hides another.
    void notify(const QString& text);
    // A count above the largest the page takes is refused with a message.
    bool acceptSampleCount(int n, QLineEdit* field);
    // Asks for a folder; a chosen one goes into *folder and its field. A
    // cancelled dialog, or a page gone meanwhile, changes nothing.
    void askFolder(QString* folder, QLineEdit* field);

    // One capture request is in flight at a time, so each reply answers the
    // request before it: the next goes after that reply, or after the
    // request's deadline, counted from its own sending. A request that waits
    // for its turn keeps only its place: a Collect, or the next step of the
    // timed collection.
    struct CaptureRequest {
        QString file; // where its samples go; empty: shown only
        int samples = 0;
        bool series = false; // a step of the timed collection ...
        int seriesRun = 0;   // ... of this one
    };
    // Sends the request; false when the link is closed (then nothing waits).
    bool requestCapture(const CaptureRequest& request, const btproto::Command& command);
    void captureArrived();
    // Runs what waited for the capture in flight to end.
    void runWaitingCapture();
    void stopContinuousCapture();

    Ui::zr7710bt_tab* ui;
    QButtonGroup* sweepGroup;
    QVector<double> samples;
    ADCdataProcessing* processor;
    bool continuousMode;
    bool rfOn;
    double samplePeriod;
    double sampleRate;
    QString saveLocation;
    QString saveFileName;
    QString captureFolder;
    QString captureFileName;
    int numCaptures;
    int captureCount;
    int captureSamples;
    double captureInterval;
    bool saveCaptures;
    parameterDialog* messageDialog;

    bool captureInFlight = false;
    CaptureRequest inFlight;
    QTimer* replyDeadlineTimer = nullptr; // the deadline of the capture in flight
    QTimer* seriesTimer = nullptr;        // the next step of the timed collection
    bool collectWaiting = false;          // a Collect waits for the capture in flight
    bool seriesStepWaiting = false;       // so does a step of the timed collection
    bool slowLinkSaid = false;            // this collection has said the link is slower
    int seriesRun = 0;                    // counts the timed collections started
    bool linkOpen = true;
    // shortDelay pauses open on the stack: they nest when a timer or a reply
    // inside one pause starts another.
    int pauseDepth = 0;
    // A Collect that came inside a pause waits for the outermost pause to end.
    bool collectDeferred = false;
    QCustomPlot* rawPlot_wdgt = nullptr;
    QCustomPlot* spectrum_wdgt = nullptr;
    QCustomPlot* rangeSpectrum_wdgt = nullptr;
    QCustomPlot* dopplerPlot_wdgt = nullptr;
    // Each plot's title; a second line says why the page shows nothing.
    QCPTextElement* plotTitles[4] = {nullptr, nullptr, nullptr, nullptr};
    // Largest abscissa last shown per page; a change re-ranges the x axis.
    double axisMax[4] = {0, 0, 0, 0};

    friend class BtPageTest;
};

#endif
