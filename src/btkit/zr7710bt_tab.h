// The page for the kit reached over the Bluetooth serial link ("QVK BT"): the
// sweep and RF controls, single, continuous and timed collection, the four
// plot pages and the sample files. Commands leave through sendBTmsg; every
// framed reply comes back through parseBTmsg.
#ifndef KC_ZR7710BT_TAB_H
#define KC_ZR7710BT_TAB_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QVector>
#include <QWidget>

class QAbstractButton;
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
    // Requests whose reply is overdue are given up and reported.
    void expireOverdueCaptures();

public slots:
    void parseBTmsg(QByteArray msg);

private:
    void plot();
    // 100 ms with the event loop running, so replies are handled meanwhile.
    void shortDelay();
    void send(const btproto::Command& command);
    void setupPlots();
    QCustomPlot* plotOfPage(int page) const;
    void resetAxes(int page);
    // Capture requests waiting for their DATA reply, oldest first; each holds
    // the file its samples go to (empty: shown only). The kit answers in the
    // order it was asked.
    struct PendingCapture {
        QString file;
        int samples = 0;
        qint64 requestedMs = 0;  // on `clock`
    };
    void expectCapture(const QString& file, int samples);
    void captureArrived();
    // When the oldest request is given up (see btpage::replyTimeoutMs).
    qint64 replyDeadline() const;
    void armReplyDeadline();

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

    QList<PendingCapture> outstandingCaptures;
    QElapsedTimer clock;
    qint64 lastReplyMs = -1;  // arrival of the last DATA reply on `clock`; -1: none yet
    QTimer* replyDeadlineTimer = nullptr;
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
