// The window's texts drawn whole at the scale the test runs at (ctest runs it at 1x, 1.5x and
// 2x, QT_SCALE_FACTOR): no glyph of a caption, the title, the note or a status panel's text,
// the longest notice of scanner mode included, reaches its control's edge, where it would be
// cut; and the exit caption in one face. Over settings that no database answers.

#include "StationHarness.h"

#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

namespace {

// Whether a pixel differs from the background enough to be ink, anti-aliased edges included.
bool ink(QRgb pixel, QRgb background)
{
    return qAbs(qRed(pixel) - qRed(background)) + qAbs(qGreen(pixel) - qGreen(background)) +
               qAbs(qBlue(pixel) - qBlue(background)) >
           96;
}

// The device pixels of `widget` as drawn that hold ink along its top, bottom and right edges,
// as "x,y": none where its text, set from the left, fits.
QStringList inkOnEdge(QWidget* widget)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts; // the background: the colour most pixels have
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    const QRgb background =
        std::max_element(counts.constKeyValueBegin(), counts.constKeyValueEnd(),
                         [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    QStringList found;
    const auto look = [&](int x, int y) {
        if (ink(image.pixel(x, y), background))
            found << QStringLiteral("%1,%2").arg(x).arg(y);
    };
    const int right = image.width() - 1, bottom = image.height() - 1;
    for (int x = 0; x <= right; ++x) {
        look(x, 0);
        look(x, bottom);
    }
    for (int y = 1; y < bottom; ++y)
        look(right, y);
    return found;
}

} // namespace

class WindowScaleTest : public QObject
{
    Q_OBJECT

private slots:
    void textsWhole_data();
    void textsWhole();
    void exitCaptionInOneFace();
};

void WindowScaleTest::textsWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text"); // set by the test; empty: the control's own
    QTest::addColumn<bool>("scanner");
    QTest::newRow("title") << "Label3"
                           << "" << false;
    QTest::newRow("lot caption") << "Label5"
                                 << "" << false;
    QTest::newRow("note") << "Label7"
                          << "" << false;
    QTest::newRow("exit") << "bexit"
                          << "" << false;
    QTest::newRow("status panel 0") << "StatusPanel0"
                                    << "  品名: PP-H500 聚丙烯粒" << false;
    QTest::newRow("scanner mode: a lot not found") << "StatusPanel1"
                                                   << "找不到批號 PA999A001 的製令" << true;
    QTest::newRow("scanner mode: the wait's notice")
        << "StatusPanel1" << WaitNoticeText({QStringLiteral("ERP 製令資料庫"), 3600}) << true;
}

void WindowScaleTest::textsWhole()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, scanner);
    const QStringList lines =
        scanner ? QStringList{QStringLiteral("ScannerMode=true")} : QStringList();
    Station station(unreachableBackend(), lines);
    QWidget* widget = station.control(name);
    QVERIFY(widget);
    if (!text.isEmpty())
        qobject_cast<QLabel*>(widget)->setText(text);
    qInfo("scale %g", station.form().windowHandle()->devicePixelRatio());
    const QStringList edges = inkOnEdge(widget);
    QVERIFY2(edges.isEmpty(), qPrintable(QStringLiteral("ink at ") + edges.join(u' ')));
}

// Every character of "x離開" from the same font, so that none looks set in another face.
void WindowScaleTest::exitCaptionInOneFace()
{
    Station station(unreachableBackend());
    QToolButton* exit = station.button("bexit");
    QTextLayout layout(exit->text().remove(u'&'), exit->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns())
        faces << run.rawFont().familyName();
    QCOMPARE(faces.size(), 1);
}

QTEST_MAIN(WindowScaleTest)
#include "tst_window_scale.moc"
