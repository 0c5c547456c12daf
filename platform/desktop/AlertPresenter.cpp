#include "platform/desktop/AlertPresenter.h"

#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include "platform/desktop/PlainText.h"

namespace platform {

namespace {

// A message box with `messageText` as its headline and `informativeText` below, both shown as
// plain text: they may name devices, programs and files, whose names are anyone's to choose.
void setTexts(QMessageBox& box, const std::string& messageText, const std::string& informativeText)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(messageText));
    // The text below has no format of its own to set: Qt decides whether it is markup.
    box.setInformativeText(plainText(QString::fromStdString(informativeText)));
}

class MessageBoxPresenter : public AlertPresenter {
public:
    void openOver(QWidget* window) override { parent = window; }
    void runWarning(const std::string& messageText, const std::string& informativeText) override
    {
        QMessageBox box(QMessageBox::Warning, QString::fromStdString(messageText), {}, QMessageBox::Ok, parent);
        setTexts(box, messageText, informativeText);
        box.exec();
    }
    void runAbout(const std::string& title, const std::string& text) override
    {
        QMessageBox::about(parent, QString::fromStdString(title), QString::fromStdString(text));
    }
    void runSaved(const std::string& messageText, const std::string& informativeText,
                  const std::string& folder) override
    {
        QMessageBox box(QMessageBox::Information, QString::fromStdString(messageText), {}, QMessageBox::Ok, parent);
        setTexts(box, messageText, informativeText);
        QPushButton* open = box.addButton("Open Folder", QMessageBox::ActionRole);
        box.exec();
        if (box.clickedButton() == open)
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(folder))));
    }

private:
    QPointer<QWidget> parent;  // gone with its window
};

}  // namespace

std::shared_ptr<AlertPresenter> messageBoxAlerts()
{
    return std::make_shared<MessageBoxPresenter>();
}

}  // namespace platform
