// The window in scanner mode: the keys of its commands, where the focus goes after them, a
// scan that replaces the lot, full-width input as ASCII, and the notices of status panel 1.

#include "HalfWidthInput.h"
#include "Unit1.h"
#include "ui_Unit1.h"

#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>

namespace {

struct CommandKey
{
    Qt::Key key;
    const char* name;
};

// The function key of each button's command, told after its hint.
const CommandKey CommandKeys[] = {
    {Qt::Key_F2, "SpeedButton3"},
    {Qt::Key_F3, "SpeedButton8"},
    {Qt::Key_F4, "SpeedButton2"},
    {Qt::Key_F5, "SpeedButton1"},
};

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
    connect(ui->Edit5, &QLineEdit::returnPressed, this, [this] { press(ui->SpeedButton3); });
    connect(ui->Edit1, &QLineEdit::returnPressed, this, [this] { press(ui->SpeedButton8); });
    for (const CommandKey& command : CommandKeys) {
        auto* button = findChild<QToolButton*>(QLatin1String(command.name));
        auto* shortcut = new QShortcut(QKeySequence(command.key), this);
        connect(shortcut, &QShortcut::activated, this, [this, button] { press(button); });
        const QString hint = button->property("hint").toString();
        if (!button->toolTip().isEmpty())
            button->setToolTip(
                QStringLiteral("%1（%2）")
                    .arg(hint, QKeySequence(command.key).toString(QKeySequence::NativeText)));
    }
    ui->Edit1->setToolTip(ui->Edit1->property("hint").toString() +
                          QStringLiteral("（Enter 匯入）"));

    new HalfWidthInput(ui->Edit5);
    new HalfWidthInput(ui->Edit1);
    ui->Edit5->installEventFilter(this);

    m_busy.setNotice([this](const WaitSubject& subject) {
        setNoticeText(subject.source.isEmpty() ? QString() : WaitNoticeText(subject));
    });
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
    if (m_lookupEnd == LookupEnd::NotFound)
        setNoticeText(m_lookedUp.isEmpty()
                          ? QStringLiteral("未輸入批號，查無製令")
                          : QStringLiteral("找不到批號 %1 的製令").arg(m_lookedUp));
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
