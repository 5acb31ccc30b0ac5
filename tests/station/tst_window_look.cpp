// The window as it comes up: its controls' places, fonts, colours, hints and pictures, also
// after resizing. Over settings that no database answers.

#include "StationHarness.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

namespace {

// What verifyPlaces() expects of one control; the name is the object name by which the control is
// found.
struct Place
{
    const char* name;
    // Checked with inherits(), so a subclass of the named class passes too.
    const char* kind;
    const char* parent;
    // In the parent's coordinates: Memo1 at 15,19 inside GroupBox1 at 10,95 lies at 25,114 in
    // Panel1.
    QRect geometry;
};

// Panel1's own geometry holds only at the starting size, 237 less the 19 of the status bar giving
// its height of 218. verifyPlaces() therefore works it out from the window's size instead of
// reading it here.
const Place Places[] = {
    {"Panel1", "QFrame", "Form1", {0, 0, 446, 218}},
    {"bexit", "QToolButton", "Panel1", {398, 6, 38, 41}},
    {"Image1", "QLabel", "Panel1", {21, 10, 40, 40}},
    {"Label3", "QLabel", "Panel1", {70, 15, 176, 31}},
    {"Label5", "QLabel", "Panel1", {21, 70, 56, 16}},
    {"Edit5", "QLineEdit", "Panel1", {82, 68, 130, 24}},
    {"SpeedButton3", "QToolButton", "Panel1", {213, 68, 23, 24}},
    {"Edit1", "QLineEdit", "Panel1", {237, 68, 50, 24}},
    {"SpeedButton8", "QToolButton", "Panel1", {293, 68, 23, 24}},
    {"SpeedButton2", "QToolButton", "Panel1", {315, 68, 23, 24}},
    {"GroupBox1", "QGroupBox", "Panel1", {10, 95, 416, 111}},
    {"Memo1", "QPlainTextEdit", "GroupBox1", {15, 19, 366, 69}},
    {"SpeedButton1", "QToolButton", "GroupBox1", {385, 20, 23, 22}},
    {"Label7", "QLabel", "GroupBox1", {15, 92, 356, 13}},
};

// Every place as the table gives it, with nothing over a control to take its clicks where
// the window shows it; the status bar along the bottom, Panel1 above it.
void verifyPlaces(Station& station)
{
    TForm1& form = station.form();
    QWidget* panel = station.control(QStringLiteral("Panel1"));
    for (const Place& place : Places) {
        QWidget* widget = station.control(QLatin1String(place.name));
        QVERIFY2(widget, place.name);
        QVERIFY2(widget->inherits(place.kind), place.name);
        QCOMPARE(widget->parentWidget()->objectName(), QLatin1String(place.parent));
        // Its size follows the window, so it is compared after the loop.
        if (QLatin1String(place.name) == QLatin1String("Panel1"))
            continue;
        QCOMPARE(widget->geometry(), place.geometry);
        // Mapped to Panel1 so that controls inside GroupBox1 can be looked up from the same widget
        // as the others.
        const QPoint centre = widget->mapTo(panel, widget->rect().center());
        // In a small window some controls lie beyond the panel's edge, where childAt() finds
        // nothing. At 300 pixels wide, SpeedButton2 has its centre at x 326 and is skipped, though
        // its geometry has been compared.
        if (panel->rect().contains(centre)) {
            QWidget* hit = panel->childAt(centre);
            // childAt() returns the deepest child at the point, so a descendant is a valid hit as
            // well: the centre of GroupBox1 lies over Memo1, and the memo itself answers through
            // its viewport.
            QVERIFY2(hit == widget || widget->isAncestorOf(hit), place.name);
        }
    }
    const QSize client = form.size();
    QCOMPARE(form.findChild<QWidget*>(QStringLiteral("Panel1"))->geometry(),
             QRect(0, 0, client.width(), client.height() - 19));
    QCOMPARE(form.findChild<QStatusBar*>(QStringLiteral("StatusBar1"))->geometry(),
             QRect(0, client.height() - 19, client.width(), 19));
}

// The text a control shows, for the glyph check.
QString shownText(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    // The ampersand marks the shortcut letter and is not drawn as such, so it needs no glyph.
    // text() returns a copy, so the button keeps its caption.
    if (auto* button = qobject_cast<QToolButton*>(widget))
        return button->text().remove(QLatin1Char('&'));
    if (auto* box = qobject_cast<QGroupBox*>(widget))
        return box->title();
    // Gives the title for the window itself. An edit box normally has no window title, so the
    // glyph loop in fonts() has nothing to go through for it.
    return widget->windowTitle();
}

} // namespace

// Every test opens its own window, the data-driven ones a new one for each row, so a resize in one
// cannot affect another.
class WindowLookTest : public QObject
{
    Q_OBJECT

private slots:
    void startsAsDesigned();
    void placesSurviveResizing();
    void captions_data();
    void captions();
    void panelBorder();
    void fonts_data();
    void fonts();
    void colours_data();
    void colours();
    void hintsAndPictures_data();
    void hintsAndPictures();
};

void WindowLookTest::startsAsDesigned()
{
    Station station(unreachableBackend());
    TForm1& form = station.form();
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("開單人員作資料匯入確認"));
    QCOMPARE(form.size(), QSize(446, 237));
    QVERIFY(!form.windowIcon().isNull());
    QVERIFY(!station.button("SpeedButton8")->isEnabled());
    QCOMPARE(QApplication::focusWidget(), station.edit("Edit5"));
    QCOMPARE(station.status(), QString());

    const QRect screen = form.screen()->availableGeometry();
    // frameGeometry() includes the title bar and borders, which can shift the centre of the frame
    // from that of the client area; the tolerance is 8 pixels across and 20 down.
    QVERIFY2(qAbs(form.frameGeometry().center().x() - screen.center().x()) <= 8, "not centred");
    QVERIFY2(qAbs(form.frameGeometry().center().y() - screen.center().y()) <= 20, "not centred");

    // The two panels of the status bar are labels, and the widths below rely on findChildren()
    // returning them in the order they were added.
    const QList<QLabel*> panels = form.findChild<QStatusBar*>()->findChildren<QLabel*>();
    QCOMPARE(panels.size(), 2);
    QCOMPARE(panels.at(0)->width(), 300);
    QCOMPARE(panels.at(1)->width(), 100);

    // A failed check in verifyPlaces() returns only from that helper, but the test still counts as
    // failed.
    verifyPlaces(station);
}

void WindowLookTest::placesSurviveResizing()
{
    Station station(unreachableBackend());
    station.form().resize(700, 500);
    // The window system may apply a resize later, so the places are checked only once the new size
    // has arrived.
    QTRY_COMPARE(station.form().size(), QSize(700, 500));
    verifyPlaces(station);
    // Smaller than the design in both directions: the controls have to keep their places and be
    // cut off, not move or shrink.
    station.form().resize(300, 150);
    QTRY_COMPARE(station.form().size(), QSize(300, 150));
    verifyPlaces(station);
}

void WindowLookTest::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("title") << "Label3"
                           << "標簽資料匯入";
    QTest::newRow("lot caption, full-width colon") << "Label5"
                                                   << "LotNo：";
    QTest::newRow("group caption") << "GroupBox1"
                                   << "新增的標簽品名";
    QTest::newRow("note") << "Label7"
                          << "＊備註：上欄中如有填入品名時，請連絡相關人員處理。";
    // The ampersand is part of the expected text, since captions() compares what the button holds
    // and not what it draws.
    QTest::newRow("exit, with its Alt+X marker") << "bexit"
                                                 << "&x離開";
}

// Each caption character for character, as the control holds it.
void WindowLookTest::captions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    Station station(unreachableBackend());
    QWidget* widget = station.control(name);
    // Stays empty for any other kind of widget, which then fails against the caption of its row.
    QString held;
    if (auto* label = qobject_cast<QLabel*>(widget))
        held = label->text();
    else if (auto* button = qobject_cast<QToolButton*>(widget))
        held = button->text();
    else if (auto* box = qobject_cast<QGroupBox*>(widget))
        held = box->title();
    QCOMPARE(held, caption);
}

// Panel1 as drawn: a single line in the text colour along its edge, and inside it the raised
// bevel, light at the top and left, dark at the bottom and right; the face within. Also
// after resizing.
void WindowLookTest::panelBorder()
{
    Station station(unreachableBackend());
    // The sample points are worked out from each grabbed image, so the same fourteen checks serve
    // both sizes.
    for (const QSize size : {QSize(446, 237), QSize(700, 500)}) {
        station.form().resize(size);
        QTRY_COMPARE(station.form().size(), size);
        QWidget* panel = station.control(QStringLiteral("Panel1"));
        // grab() draws the child controls too. The points sampled lie within three pixels of the
        // edge, where none of the controls in Places reaches.
        const QImage image = panel->grab().toImage();
        const QPalette palette = panel->palette();
        const QColor line = palette.color(QPalette::WindowText);
        const QColor light = palette.color(QPalette::Light);
        const QColor dark = palette.color(QPalette::Dark);
        // If two of these were equal, a bevel with its sides swapped or its line missing could
        // pass.
        QVERIFY(line != light && line != dark && light != dark);
        // The last pixel is one less than the size: a panel of 446 by 218 has its right edge at
        // 445, its bottom at 217 and its middle at 223,109.
        const int right = image.width() - 1;
        const int bottom = image.height() - 1;
        const int midX = image.width() / 2;
        const int midY = image.height() / 2;
        // The bevel's top right and bottom left corners, where light meets dark, are not sampled.
        const struct
        {
            QPoint at;
            QColor colour;
        } expected[] = {
            {{0, 0}, line},
            {{midX, 0}, line},
            {{0, midY}, line},
            {{right, bottom}, line},
            {{midX, bottom}, line},
            {{right, midY}, line},
            {{1, 1}, light},
            {{midX, 1}, light},
            {{1, midY}, light},
            {{right - 1, bottom - 1}, dark},
            {{midX, bottom - 1}, dark},
            {{right - 1, midY}, dark},
            {{2, 2}, QColor(0xECE9D8)},
            {{right - 2, bottom - 2}, QColor(0xECE9D8)},
        };
        for (const auto& pixel : expected) {
            const QString where = QStringLiteral("at %1,%2 of %3x%4")
                                      .arg(pixel.at.x())
                                      .arg(pixel.at.y())
                                      .arg(image.width())
                                      .arg(image.height());
            // rgb() reduces both colours to eight bits a channel, so a difference in how QColor
            // stores them does not count.
            QVERIFY2(image.pixelColor(pixel.at).rgb() == pixel.colour.rgb(),
                     qPrintable(where + QStringLiteral(": ") + image.pixelColor(pixel.at).name() +
                                QStringLiteral(" instead of ") + pixel.colour.name()));
        }
    }
}

// The face is the first family of the control's font list, and the size is in pixels, not points.
void WindowLookTest::fonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("pixels");
    QTest::newRow("window") << "Form1"
                            << "MS Sans Serif" << 11;
    QTest::newRow("exit caption") << "bexit"
                                  << "細明體" << 12;
    QTest::newRow("title") << "Label3"
                           << "華康粗圓體" << 27;
    QTest::newRow("lot caption") << "Label5"
                                 << "MS Sans Serif" << 16;
    QTest::newRow("lot number") << "Edit5"
                                << "MS Sans Serif" << 15;
    QTest::newRow("quantity") << "Edit1"
                              << "MS Sans Serif" << 15;
    QTest::newRow("group caption") << "GroupBox1"
                                   << "華康粗圓體" << 16;
    QTest::newRow("memo") << "Memo1"
                          << "華康粗圓體" << 16;
    QTest::newRow("note") << "Label7"
                          << "MS Sans Serif" << 11;
}

// The Windows face comes first; for every character shown, an installed face of the list
// has its glyph, so no text turns into boxes.
void WindowLookTest::fonts()
{
    QFETCH(QString, name);
    QFETCH(QString, face);
    QFETCH(int, pixels);
    Station station(unreachableBackend());
    QWidget* widget = station.control(name);
    const QFont font = widget->font();
    // value(0) gives an empty string for an empty list, so that case fails the comparison instead
    // of stopping the program.
    QCOMPARE(font.families().value(0), face);
    // pixelSize() returns -1 for a font set in points, so this also demands that the size was set
    // in pixels.
    QCOMPARE(font.pixelSize(), pixels);

    QList<QFontMetrics> installed;
    for (const QString& family : font.families()) {
        // Qt silently replaces a missing family with another, whose glyphs would prove nothing
        // about this list; only families really present are asked.
        if (QFontDatabase::hasFamily(family))
            installed << QFontMetrics(QFont(family));
    }
    QVERIFY2(!installed.isEmpty(), "no face of the list is installed");
    const QString text = shownText(widget);
    // This goes by UTF-16 unit, which is enough as long as the captions stay within the basic
    // plane. A character beyond it would arrive as two halves and need inFontUcs4().
    for (const QChar c : text) {
        // One face with the glyph is enough, because Qt falls back through the families character
        // by character.
        const bool covered = std::any_of(installed.cbegin(), installed.cend(),
                                         [c](const QFontMetrics& m) { return m.inFont(c); });
        QVERIFY2(covered, qPrintable(QStringLiteral("no glyph for ") + c));
    }
}

void WindowLookTest::colours_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPalette::ColorRole>("role");
    QTest::addColumn<QColor>("colour");
    // An integer is read as red, green and blue bytes: 0xECE9D8 is 236, 233, 216, the same face
    // that panelBorder() finds inside the bevel.
    QTest::newRow("window face") << "Form1" << QPalette::Window << QColor(0xECE9D8);
    QTest::newRow("title") << "Label3" << QPalette::WindowText << QColor(0x316AC5);
    QTest::newRow("lot number background") << "Edit5" << QPalette::Base << QColor(0xD8E4F8);
    QTest::newRow("quantity background") << "Edit1" << QPalette::Base << QColor(0x316AC5);
    QTest::newRow("quantity text") << "Edit1" << QPalette::Text << QColor(Qt::white);
    QTest::newRow("group caption") << "GroupBox1" << QPalette::WindowText << QColor(Qt::black);
    QTest::newRow("memo text") << "Memo1" << QPalette::Text << QColor(Qt::black);
    QTest::newRow("note") << "Label7" << QPalette::WindowText << QColor(0x008000);
}

void WindowLookTest::colours()
{
    QFETCH(QString, name);
    QFETCH(QPalette::ColorRole, role);
    QFETCH(QColor, colour);
    Station station(unreachableBackend());
    // The active group is named outright, because the default would depend on whether the window
    // is active or the control enabled, and the groups can differ.
    QCOMPARE(station.control(name)->palette().color(QPalette::Active, role), colour);
}

void WindowLookTest::hintsAndPictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QSize>("picture");
    QTest::newRow("exit") << "bexit"
                          << ""
                          << "" << QSize(16, 16);
    QTest::newRow("lookup") << "SpeedButton3"
                            << "查詢"
                            << "查詢" << QSize(16, 16);
    QTest::newRow("import") << "SpeedButton8"
                            << "將資料匯入列印佇列"
                            << "將資料匯入列印佇列" << QSize(16, 16);
    QTest::newRow("clear lot") << "SpeedButton2"
                               << "清空LOTNO欄位"
                               << "清空LOTNO欄位" << QSize(20, 22);
    // This row is why hint and tooltip are separate columns: the control keeps its hint, yet its
    // tooltip must be empty.
    QTest::newRow("clear memo shows no tooltip") << "SpeedButton1"
                                                 << "清空資料"
                                                 << "" << QSize(20, 22);
    // Edit1 is neither a button nor a label, so its empty size is never compared.
    QTest::newRow("quantity") << "Edit1"
                              << "預計產量"
                              << "預計產量" << QSize();
    QTest::newRow("printer") << "Image1"
                             << ""
                             << "" << QSize(32, 32);
}

void WindowLookTest::hintsAndPictures()
{
    QFETCH(QString, name);
    QFETCH(QString, hint);
    QFETCH(QString, toolTip);
    QFETCH(QSize, picture);
    Station station(unreachableBackend());
    QWidget* widget = station.control(name);
    // A control without this property yields an empty string, which matches the rows that expect
    // no hint.
    QCOMPARE(widget->property("hint").toString(), hint);
    QCOMPARE(widget->toolTip(), toolTip);
    if (auto* button = qobject_cast<QToolButton*>(widget)) {
        QVERIFY(button->autoRaise());
        QCOMPARE(button->iconSize(), picture);
        // The icon size alone says nothing about the picture, as a button without an icon has one
        // too; an empty icon gives a null pixmap.
        QVERIFY(!button->icon().pixmap(picture).isNull());
    } else if (auto* image = qobject_cast<QLabel*>(widget)) {
        // For the label the size is that of the picture itself, not of the space around it.
        QCOMPARE(image->pixmap().size(), picture);
    }
}

QTEST_MAIN(WindowLookTest)
#include "tst_window_look.moc"
