#include "WholeTitle.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {

// What a title bar needs beside its title: the window's icon and three buttons with their
// margins, generously, as title bars differ; in the box's pixels.
constexpr int FrameReserve = 160;

} // namespace

void KeepTitleWhole(QMessageBox& box)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true); // most title bars set their title in bold
    const int title = QFontMetrics(font).horizontalAdvance(box.windowTitle());
    auto* layout = qobject_cast<QGridLayout*>(box.layout());
    if (!layout)
        return;
    // A message box sets its own size from its layout, so the width goes in as a spacer
    // across the layout's bottom.
    layout->addItem(
        new QSpacerItem(title * 5 / 4 + FrameReserve, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
        layout->rowCount(), 0, 1, layout->columnCount());
}
