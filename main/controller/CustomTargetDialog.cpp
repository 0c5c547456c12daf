#include "controller/CustomTargetDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

#include "Views/ForeignText.h"
#include "controller/Settings.h"

namespace {

// A number as someone types it, in `locale` or as a program writes it: the locale's decimal
// separator or a point, a comma (no target needs a thousands separator, so a comma can only
// be a decimal one), the locale's minus sign or a hyphen. Anything else is no number: an
// exponent, "inf", a unit, two separators.
std::optional<double> typedNumber(QString text, const QLocale& locale)
{
    text = text.trimmed();
    text.replace(locale.negativeSign(), "-").replace(QChar(0x2212), '-');
    text.replace(locale.decimalPoint(), ".").replace(',', '.');
    static const QRegularExpression plain(R"(^[-+]?(\d+(\.\d*)?|\.\d+)$)");
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// A value for the fields, as the locale writes it: "-14.0", "-14,0".
QString shown(double value)
{
    return QLocale().toString(value, 'f', 1);
}

// "from -40 to -5": the range a field takes.
QString rangeText(double lowest, double highest)
{
    return CustomTargetDialog::tr("from %1 to %2")
        .arg(QLocale().toString(lowest, 'g', 4), QLocale().toString(highest, 'g', 4));
}

// What was typed, in a refusal: on one line and short, whatever was pasted.
QString quoted(const QString& typed)
{
    return QString::fromStdString(foreignText(typed.toStdString(), 16));
}

// A refusal must read on the desktop's own light or dark dialogs.
QString refusalColour(const QWidget& widget)
{
    return widget.palette().color(QPalette::Window).lightnessF() < 0.5 ? "#ff7b72" : "#b3261e";
}

QLineEdit* numberEdit(QWidget* parent, double value)
{
    auto* edit = new QLineEdit(shown(value), parent);
    // Room for "-40.0" and a little more, not a whole line's worth.
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance("-000.00") + 24);
    return edit;
}

}  // namespace

CustomTargetDialog::CustomTargetDialog(QWidget* parent, double aimedAt, double highest) : QDialog(parent)
{
    setWindowTitle(tr("Custom Loudness Target"));
    setWindowModality(Qt::WindowModal);
    loudness = numberEdit(this, aimedAt);
    ceiling = numberEdit(this, highest);
    loudnessNote = new QLabel(this);
    ceilingNote = new QLabel(this);
    loudnessField = {loudness, loudnessNote, Settings::lowestCustomTarget, Settings::highestCustomTarget};
    ceilingField = {ceiling, ceilingNote, Settings::lowestCeiling, Settings::highestCeiling};

    auto* grid = new QGridLayout(this);
    const auto row = [&](int at, const QString& title, const Field& field, const QString& unit) {
        auto* label = new QLabel(title, this);
        label->setBuddy(field.edit);
        grid->addWidget(label, at, 0);
        grid->addWidget(field.edit, at, 1);
        grid->addWidget(new QLabel(unit, this), at, 2);
        field.note->setTextFormat(Qt::PlainText);
        grid->addWidget(field.note, at, 3);
        // Said as soon as the field is left: a value refused is seen where it was typed.
        connect(field.edit, &QLineEdit::editingFinished, this, [field] { check(field); });
        check(field);
    };
    row(0, tr("&Loudness:"), loudnessField, "LUFS");
    row(1, tr("True-peak &ceiling:"), ceilingField, "dBTP");
    grid->setColumnStretch(3, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 2, 0, 1, 4);
    connect(buttons, &QDialogButtonBox::accepted, this, &CustomTargetDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The title whole, with room for a title bar's buttons, at whatever the fields need.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 160);
}

std::optional<double> CustomTargetDialog::check(const Field& field)
{
    const QString typed = field.edit->text().trimmed();
    const QString range = rangeText(field.lowest, field.highest);
    QString why;
    std::optional<double> value = typedNumber(typed, QLocale());
    if (typed.isEmpty()) {
        why = tr("Type a number %1").arg(range);
    } else if (!value) {
        why = tr("\u201C%1\u201D is not a number: type one %2").arg(quoted(typed), range);
    } else {
        *value = std::round(*value * 10.0) / 10.0;
        if (*value < field.lowest || *value > field.highest) {
            why = tr("%1 is out of range: type a number %2").arg(quoted(typed), range);
            value.reset();
        }
    }
    field.note->setText(why.isEmpty() ? range : why);
    field.note->setStyleSheet(why.isEmpty() ? QString() : "color: " + refusalColour(*field.note) + ";");
    return value;
}

void CustomTargetDialog::accept()
{
    const std::optional<double> aimedAt = check(loudnessField);
    const std::optional<double> highest = check(ceilingField);
    if (!aimedAt || !highest) {
        (aimedAt ? ceiling : loudness)->setFocus(Qt::OtherFocusReason);
        return;
    }
    emit chosen(*aimedAt, *highest);
    QDialog::accept();
}
