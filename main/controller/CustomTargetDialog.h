#pragma once

#include <QCoreApplication>
#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

// Asks for a loudness target of one's own: its loudness and its true-peak ceiling, each to a
// tenth and within the ranges the settings take, which stand beside each field. Opens over its
// parent, tied to it, and returns at once; it tells `chosen` when the user confirms, nothing
// when they cancel.
//
// A value is read as typed: with the locale's decimal separator or a point, the locale's minus
// sign or a hyphen. One that does not read as a number, or lies outside its range once rounded
// to a tenth, is refused: the note beside its field says why (as soon as the field is left, and
// again on OK), the dialog stays open, and the text stays as typed, never put right to some
// other number.
class CustomTargetDialog : public QDialog {
    Q_OBJECT

public:
    CustomTargetDialog(QWidget* parent, double loudness, double ceiling);

    // Closes and tells `chosen` only when both fields read; else says why beside each that
    // does not and gives it the focus.
    void accept() override;

signals:
    // The user confirmed a target: its loudness (LUFS) and ceiling (dBTP), to a tenth.
    void chosen(double loudness, double ceiling);

public:

    QLineEdit* loudness = nullptr;  // LUFS
    QLineEdit* ceiling = nullptr;   // dBTP
    // Beside each field: its range, or why what it holds is refused.
    QLabel* loudnessNote = nullptr;
    QLabel* ceilingNote = nullptr;

private:
    struct Field {
        QLineEdit* edit;
        QLabel* note;
        double lowest, highest;
    };
    // The field's value to a tenth, its note saying its range; none, the note saying why.
    static std::optional<double> check(const Field& field);

    Field loudnessField{}, ceilingField{};
};
