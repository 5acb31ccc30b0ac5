#include "EditorMessages.h"

#include "WholeTitle.h"

#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace {

// The text as HTML, one block per line. A line that starts with spaces is indented as a
// whole, its wrapped lines too, so that a driver's message stands apart from the report
// around it; runs of spaces and tabs inside a line read as one space. Nothing in the text
// is taken for markup.
QString asHtml(const QString& text, int indentStep)
{
    QString html;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        qsizetype spaces = 0;
        while (spaces < line.size() && line.at(spaces) == QLatin1Char(' '))
            ++spaces;
        const QString body = line.trimmed().toHtmlEscaped();
        html += QStringLiteral("<div style=\"margin-left:%1px\">%2</div>")
                    .arg(QString::number(spaces / 4 * indentStep),
                         body.isEmpty() ? QStringLiteral("&nbsp;") : body);
    }
    return html;
}

} // namespace

void MessageBoxMessages::show(Kind kind, const QString& title, const QString& text)
{
    QMessageBox box(kind == Kind::Error ? QMessageBox::Critical : QMessageBox::Information, title,
                    QString(), QMessageBox::Ok, m_parent);
    box.setTextFormat(Qt::RichText);
    box.setText(asHtml(text, box.fontMetrics().horizontalAdvance(QStringLiteral("\u3000\u3000"))));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    KeepTitleWhole(box);
    box.exec();
}

EditorMessages::Answer MessageBoxMessages::askToSave(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, m_parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* save = box.addButton(QStringLiteral("儲存"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("不儲存"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save)
        return Answer::Save;
    if (box.clickedButton() == discard)
        return Answer::Discard;
    return Answer::Cancel;
}
