#pragma once

#include <QString>
#include <QStringList>

class QWidget;

/// The window's fonts are named by their Windows faces ("細明體", "華康粗圓體",
/// "MS Sans Serif"). Where such a face is missing, the nearest free faces stand in, so
/// Chinese text never renders as boxes.

/// The face itself followed by its stand-ins, nearest first. An unknown face gets the
/// general stand-ins only.
QStringList FontFamilies(const QString& windowsFace);

/// For `root` and every widget below it that carries the dynamic property "fontPixelSize"
/// (its character height in pixels, as the form gives it): sets that pixel size and the
/// families of the widget's face. A one-line label whose text would then run past its right
/// edge (a stand-in face wider than the Windows one) is set narrower until it fits.
void ApplyFontFaces(QWidget* root);
