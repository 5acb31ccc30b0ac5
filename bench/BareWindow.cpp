// The bare window that the station's start-up is measured against: a plain Qt window of the
// station's size showing the station's Chinese texts in the same faces and pixel sizes
// (FontFaces), and nothing else: no form, icons, data layer or settings.

#include "FontFaces.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("開單人員作資料匯入確認"));
    window.resize(446, 237);
    struct Text
    {
        const char* text;
        const char* face;
        int pixels;
    };
    const Text texts[] = {
        {"x離開", "細明體", 12},
        {"標簽資料匯入", "華康粗圓體", 27},
        {"LotNo：", "MS Sans Serif", 16},
        {"新增的標簽品名", "華康粗圓體", 16},
        {"＊備註：上欄中如有填入品名時，請連絡相關人員處理。", "MS Sans Serif", 11},
    };
    auto* layout = new QVBoxLayout(&window);
    for (const Text& text : texts) {
        auto* label = new QLabel(QString::fromUtf8(text.text), &window);
        QFont font = label->font();
        font.setFamilies(FontFamilies(QString::fromUtf8(text.face)));
        font.setPixelSize(text.pixels);
        label->setFont(font);
        layout->addWidget(label);
    }
    window.show();
    return app.exec();
}
