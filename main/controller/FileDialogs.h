#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class Settings;

// The meter's file dialogs: the folder Save Report writes into, and the files Analyze File
// measures. Each opens over `parent`, tied to it, in the folder last chosen in it (kept in the
// settings, so also at the next launch) or, the first time and where that folder is gone, in
// the user's home folder; and returns at once. `chosen` is told what was picked once the dialog
// has closed, nothing when it is cancelled. Analyze File shows audio and video files by the
// endings `sonvale analyze` knows them by (in either case), or every file when asked.
namespace FileDialogs {

// The filter of audio and video files: "Audio and video files (*.3g2 *.3GP …)".
QString mediaFilter();

void chooseReportFolder(QWidget* parent, Settings& settings, std::function<void(const QString& folder)> chosen);
void chooseFilesToAnalyze(QWidget* parent, Settings& settings, std::function<void(const QStringList& paths)> chosen);

}  // namespace FileDialogs
