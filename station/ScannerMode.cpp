// The window in scanner mode: the keys of its commands, where the focus goes after them, a
// scan that replaces the lot, full-width input as ASCII, and the notices of status panel 1.

#include "HalfWidthInput.h"
#include "Text.h"
#include "Unit1.h"
#include "ui_Unit1.h"

#include <QKeyEvent>
#include <QShortcut>
#include <utility>

namespace {

// Text that a key or an input method puts into a line edit, or nothing.
QString typedText(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers chords =
            Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        if (key->modifiers() & chords || key->text().isEmpty() || !key->text().at(0).isPrint())
            return {};
        return key->text();
    }
    if (event->type() == QEvent::InputMethod)
        return static_cast<QInputMethodEvent*>(event)->commitString();
    return {};
}

} // namespace

void TForm1::setUpScannerMode()
{
    // After the command each button runs (connected first, so called first).
    connect(ui->SpeedButton3, &QToolButton::clicked, this, &TForm1::afterLookup);
    connect(ui->SpeedButton8, &QToolButton::clicked, this, &TForm1::readyForScan);
    connect(ui->Edit5, &QLineEdit::returnPressed, this, [this] { press(ui->SpeedButton3); });
    connect(ui->Edit1, &QLineEdit::returnPressed, this, [this] { press(ui->SpeedButton8); });
    // The function key of each button's command, told after its hint.
    const std::pair<Qt::Key, QToolButton*> commandKeys[] = {{Qt::Key_F2, ui->SpeedButton3},
                                                            {Qt::Key_F3, ui->SpeedButton8},
                                                            {Qt::Key_F4, ui->SpeedButton2},
                                                            {Qt::Key_F5, ui->SpeedButton1}};
    for (const auto& [key, button] : commandKeys) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this, button = button] { press(button); });
        const QString hint = button->property("hint").toString();
        if (!button->toolTip().isEmpty())
            button->setToolTip(
                QStringLiteral("%1（%2）")
                    .arg(hint, QKeySequence(key).toString(QKeySequence::NativeText)));
    }
    ui->Edit1->setToolTip(ui->Edit1->property("hint").toString() +
                          QStringLiteral("（Enter 匯入）"));

    new HalfWidthInput(ui->Edit5);
    new HalfWidthInput(ui->Edit1);
    ui->Edit5->installEventFilter(this);

    m_busy.setNotice(
        [this](const WaitSubject& subject) { setNoticeText(WaitNoticeText(subject)); });
}

void TForm1::press(QToolButton* button)
{
    if (button->isEnabled())
        button->click();
}

void TForm1::afterLookup()
{
    if (m_lookupEnd == LookupEnd::Found) {
        m_lotUsed = true;
        ui->Edit1->setFocus();
        ui->Edit1->selectAll();
        return;
    }
    if (m_lookupEnd == LookupEnd::NotFound) {
        const QString lot = Trim(ui->Edit5->text()); // as the lookup took it
        setNoticeText(lot.isEmpty() ? QStringLiteral("未輸入批號，查無製令")
                                    : QStringLiteral("找不到批號 %1 的製令").arg(lot));
    }
    readyForScan();
}

void TForm1::readyForScan()
{
    m_lotUsed = true;
    ui->Edit5->setFocus();
    ui->Edit5->selectAll();
}

bool TForm1::replacesLot(const QString& typed) const
{
    return m_lotUsed && !typed.isEmpty() && !ui->Edit5->hasSelectedText();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->Edit5 && replacesLot(typedText(event)))
        ui->Edit5->selectAll();
    return QMainWindow::eventFilter(watched, event);
}
