#include "FontFaces.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QVariant>
#include <QWidget>

namespace {

const char* const PixelSizeProperty = "fontPixelSize";

// A one-line label whose text, in the face found, would run past its right edge is set
// narrower (QFont::setStretch) until it fits, so that no glyph is cut.
void condenseToFit(QWidget* widget)
{
    auto* label = qobject_cast<QLabel*>(widget);
    if (!label || label->wordWrap() || label->text().isEmpty() || label->text().contains(u'\n'))
        return;
    QFont font = label->font();
    const int width = label->contentsRect().width();
    for (int stretch = 100; stretch >= 70; stretch -= 2) {
        font.setStretch(stretch);
        if (QFontMetrics(font).tightBoundingRect(label->text()).right() < width - 1)
            break;
    }
    if (font.stretch() != 100)
        label->setFont(font);
}

void applyFace(QWidget* widget)
{
    const QVariant pixels = widget->property(PixelSizeProperty);
    if (!pixels.isValid())
        return;
    QFont font = widget->font();
    font.setFamilies(FontFamilies(font.families().value(0, font.family())));
    font.setPixelSize(pixels.toInt());
    widget->setFont(font);
    condenseToFit(widget);
}

} // namespace

QStringList FontFamilies(const QString& windowsFace)
{
    // Every list ends in a CJK face, so that Chinese in any face finds its glyphs.
    const QString ming = QStringLiteral("AR PL UMing TW");
    const QString sansCjk = QStringLiteral("Noto Sans CJK TC");
    // A Ming face whose Latin letters are of its own design and drawn as outlines like its
    // Chinese, so that a caption such as "x離開" reads as one face at every scale.
    if (windowsFace == QStringLiteral("細明體"))
        return {windowsFace, QStringLiteral("PMingLiU"), QStringLiteral("Noto Serif CJK TC"), ming};
    if (windowsFace == QStringLiteral("華康粗圓體"))
        return {windowsFace, sansCjk, ming};
    // A face as narrow as the Windows one first, so that "LotNo：" fits its 56 pixels.
    if (windowsFace == QStringLiteral("MS Sans Serif"))
        return {windowsFace, QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans"),
                QStringLiteral("Noto Sans"), sansCjk};
    return {windowsFace, QStringLiteral("DejaVu Sans"), sansCjk};
}

void ApplyFontFaces(QWidget* root)
{
    applyFace(root);
    // findChildren searches the whole subtree but leaves out root itself, hence the separate call
    // above.
    const QList<QWidget*> children = root->findChildren<QWidget*>();
    for (QWidget* child : children)
        applyFace(child);
}
