#include "controller/FileDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "analysis/FileList.h"
#include "controller/Settings.h"

namespace {

// Where a dialog opens: the folder last chosen in it while it is still there, else home.
QString startFolder(const std::string& last)
{
    const QString folder = QString::fromStdString(last);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

QFileDialog* dialogOver(QWidget* parent, const QString& title, const std::string& last)
{
    auto* dialog = new QFileDialog(parent, title, startFolder(last));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

}  // namespace

namespace FileDialogs {

QString mediaFilter()
{
    QStringList patterns;
    // Both cases: a desktop's own dialog may match names case by case, and cameras and older
    // systems write "CLIP.MOV".
    for (const QByteArray& extension : mediaExtensions())
        patterns << "*." + QString::fromLatin1(extension) << "*." + QString::fromLatin1(extension).toUpper();
    return QCoreApplication::translate("FileDialogs", "Audio and video files (%1)").arg(patterns.join(' '));
}

void chooseReportFolder(QWidget* parent, Settings& settings, std::function<void(const QString& folder)> chosen)
{
    QFileDialog* dialog =
        dialogOver(parent, QCoreApplication::translate("FileDialogs", "Save Report"), settings.reportFolder());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, QCoreApplication::translate("FileDialogs", "Save Here"));
    // Queued: what follows (writing, an alert saying where) comes once the dialog has gone. The
    // settings outlive the window the dialog belongs to.
    QObject::connect(
        dialog, &QFileDialog::fileSelected, parent,
        [&settings, chosen = std::move(chosen)](const QString& folder) {
            settings.setReportFolder(folder.toStdString());
            chosen(folder);
        },
        Qt::QueuedConnection);
    dialog->open();
}

void chooseFilesToAnalyze(QWidget* parent, Settings& settings, std::function<void(const QStringList& paths)> chosen)
{
    QFileDialog* dialog =
        dialogOver(parent, QCoreApplication::translate("FileDialogs", "Analyze File"), settings.analysisFolder());
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters({mediaFilter(), QCoreApplication::translate("FileDialogs", "All files (*)")});
    // The filter is named, not spelled out: its patterns would fill the screen's width.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    QObject::connect(
        dialog, &QFileDialog::filesSelected, parent,
        [&settings, chosen = std::move(chosen)](const QStringList& paths) {
            if (paths.isEmpty())
                return;
            settings.setAnalysisFolder(QFileInfo(paths.first()).absolutePath().toStdString());
            chosen(paths);
        },
        Qt::QueuedConnection);
    dialog->open();
}

}  // namespace FileDialogs
