#include "platform/ui/AlertPresenter.h"

#include <QMessageBox>

namespace platform {

namespace {

class MessageBoxPresenter : public AlertPresenter {
public:
    void runWarning(const std::string& messageText, const std::string& informativeText) override
    {
        QMessageBox box(QMessageBox::Warning, QString::fromStdString(messageText), QString::fromStdString(messageText),
                        QMessageBox::Ok);
        box.setInformativeText(QString::fromStdString(informativeText));
        box.exec();
    }
    void runAbout(const std::string& title, const std::string& text) override
    {
        QMessageBox::about(nullptr, QString::fromStdString(title), QString::fromStdString(text));
    }
};

}  // namespace

std::shared_ptr<AlertPresenter> messageBoxAlerts()
{
    return std::make_shared<MessageBoxPresenter>();
}

}  // namespace platform
