// The USB kit page's data files: Save Data, the timed series' files, Load
// Data and the two folder choosers. The file format itself lives with the
// spectrum library (samplefile.h), shared with the Bluetooth page.
#include "usbkit/qvkusbtab.h"

#include "dsp/beatspectrum.h"
#include "dsp/fftengine.h"
#include "dsp/samplefile.h"
#include "ui_qvkusbtab.h"
#include "widgets/filedialogs.h"
#include "widgets/parameterdialog.h"

#include <QDebug>
#include <cmath>

namespace {

// The longest frame a page can process: the beat spectrum's transform of
// seven times the samples has a largest size.
constexpr int maxLoadedSamples = kFftMaxSize / kBeatPadding;

} // namespace

void QVKUSBTab::on_save_fileName_txt_editingFinished()
{
    saveFileName = ui->save_fileName_txt->text();
    emit editingFinished();
}

void QVKUSBTab::on_saveNameCapture_txt_editingFinished()
{
    captureFileName = ui->saveNameCapture_txt->text();
    emit editingFinished();
}

bool QVKUSBTab::saveData(const QVector<double>& data, const QString& path)
{
    QString error;
    if (writeSampleFile(path, data, &error))
        return true;
    qDebug() << "Error Opening Save File";
    qDebug().noquote() << error;
    showMessage(error);
    return false;
}

void QVKUSBTab::on_save_btn_clicked()
{
    const QString path = saveLocation + QLatin1Char('/') + saveFileName;
    if (!frameProblem.isEmpty()) {
        // A frame that did not arrive whole must not replace a file.
        const QString text = frameProblem + QStringLiteral(" Not saved to %1.").arg(saveFileName);
        qDebug().noquote() << text;
        showMessage(text);
        return;
    }
    saveData(samples, path);
}

bool QVKUSBTab::askFolder(QString* folder)
{
    bool answered = false;
    if (!runModal([&] {
            answered =
                widgets::askOnBehalf(this, fileDialogs.chooseFolder, tr("Save in..."), folder);
        }))
        return false;
    // A cancelled dialog leaves the folder as it was.
    return answered && !folder->isEmpty();
}

void QVKUSBTab::on_browse_btn_clicked()
{
    QString folder;
    if (!askFolder(&folder))
        return;
    saveLocation = folder;
    ui->saveLoc_txt->setText(saveLocation);
    qDebug().noquote() << saveLocation;
}

void QVKUSBTab::on_browsCollection_btn_clicked()
{
    QString folder;
    if (!askFolder(&folder))
        return;
    captureFolder = folder;
    ui->saveFolderCapture_txt->setText(captureFolder);
}

void QVKUSBTab::on_load_btn_clicked()
{
    QStringList chosen;
    bool answered = false;
    if (!runModal([&] {
            answered = widgets::askOnBehalf(this, fileDialogs.chooseLoadFiles, tr("Load Data..."),
                                            &chosen);
        })
        || !answered)
        return;
    // The help page promises the files in alphanumeric order, data2 before data10.
    loadedFiles = naturallySorted(chosen);
    qDebug() << loadedFiles;
    loadData(loadedFiles);
}

void QVKUSBTab::loadData(const QStringList& files)
{
    QStringList failures;
    for (const QString& name : files) {
        qDebug().noquote() << name;
        // Every line goes to the debug output as it is read. No more samples
        // are read than the spectrum takes.
        const SampleFileContents file = readSampleFile(
            name, [](const QString& line) { qDebug().noquote() << line; }, maxLoadedSamples);
        if (!file.opened) {
            // The frame on show stays: a missing file must not wipe it.
            qDebug() << "Error Opening Load File";
            qDebug().noquote() << file.error;
            failures << file.error;
            continue;
        }
        for (int line : file.unreadableLines) {
            qDebug().noquote()
                << QStringLiteral("%1 line %2: not a number, read as 0").arg(name).arg(line);
        }
        for (int i = 0; i < file.samples.size(); ++i) {
            if (!std::isfinite(file.samples[i])) {
                qDebug().noquote()
                    << QStringLiteral("%1 line %2: not a finite number").arg(name).arg(i + 1);
            }
        }
        qDebug().noquote() << QStringLiteral("%1: %2 samples").arg(name).arg(file.samples.size());

        acceptFrame(file.samples, FrameOrigin::Loaded);
    }
    if (!failures.isEmpty()) {
        showMessage(failures.join(QLatin1Char('\n')));
    }
}
