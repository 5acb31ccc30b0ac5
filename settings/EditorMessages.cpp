#include "EditorMessages.h"

#include <QMessageBox>

void MessageBoxMessages::show(Kind kind, const QString& title, const QString& text)
{
    QMessageBox box(kind == Kind::Error ? QMessageBox::Critical : QMessageBox::Information, title,
                    text, QMessageBox::Ok, m_parent);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}
