#include "controller/CustomTargetDialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>

#include "controller/Settings.h"

namespace {

QDoubleSpinBox* tenthsBox(QWidget* parent, double lowest, double highest, double value, const QString& unit)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setDecimals(1);
    box->setSingleStep(0.5);
    box->setRange(lowest, highest);
    box->setValue(value);
    box->setSuffix(" " + unit);
    return box;
}

}  // namespace

CustomTargetDialog::CustomTargetDialog(QWidget* parent, double aimedAt, double highest,
                                       std::function<void(double loudness, double ceiling)> chosen)
    : QDialog(parent)
{
    setWindowTitle("Custom Loudness Target");
    setWindowModality(Qt::WindowModal);
    loudness = tenthsBox(this, Settings::lowestCustomTarget, Settings::highestCustomTarget, aimedAt, "LUFS");
    ceiling = tenthsBox(this, Settings::lowestCeiling, Settings::highestCeiling, highest, "dBTP");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* form = new QFormLayout(this);
    form->addRow("&Loudness:", loudness);
    form->addRow("True-peak &ceiling:", ceiling);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(this, &QDialog::accepted, this,
            [this, chosen = std::move(chosen)] { chosen(loudness->value(), ceiling->value()); });
}
