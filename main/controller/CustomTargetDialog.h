#pragma once

#include <QDialog>

#include <functional>

class QDoubleSpinBox;

// Asks for a loudness target of one's own: its loudness and its true-peak ceiling, each to a
// tenth and within the ranges the settings take. Opens over its parent, tied to it, and
// returns at once; `chosen` is told when the user confirms, nothing when they cancel.
class CustomTargetDialog : public QDialog {
public:
    CustomTargetDialog(QWidget* parent, double loudness, double ceiling,
                       std::function<void(double loudness, double ceiling)> chosen);

    QDoubleSpinBox* loudness = nullptr;  // LUFS
    QDoubleSpinBox* ceiling = nullptr;   // dBTP
};
