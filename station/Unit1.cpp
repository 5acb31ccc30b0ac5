#include "Unit1.h"

#include "CharacterLimit.h"
#include "Clock.h"
#include "FontFaces.h"
#include "IntegerText.h"
#include "LabelFigures.h"
#include "LotDating.h"
#include "Messages.h"
#include "Statements.h"
#include "Text.h"
#include "ui_Unit1.h"

#include <QKeySequence>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QStyle>

static void initStationResources()
{
    Q_INIT_RESOURCE(icons);
}

TForm1::TForm1(const ConnectionSettings& settings, const Clock& clock, MessageDialogs& dialogs,
               FailureHandler& failures, QWidget* parent)
    : QMainWindow(parent), ui(new Ui::TForm1), m_data(settings, CredentialStore(), &m_busy),
      m_clock(clock), m_dialogs(dialogs), m_failures(failures)
{
    initStationResources();
    ui->setupUi(this);
    ApplyFontFaces(this);

    // Two panels, 300 and 100 pixels wide; a narrow window cuts them rather than the window.
    const int panelWidths[2] = {300, 100};
    for (int i = 0; i < 2; ++i) {
        m_statusPanels[i] = new QLabel(ui->StatusBar1);
        m_statusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_statusPanels[i]->setTextFormat(Qt::PlainText);
        m_statusPanels[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_statusPanels[i]->setMaximumWidth(panelWidths[i]);
        ui->StatusBar1->addWidget(m_statusPanels[i], panelWidths[i]);
    }

    // "&x" gives bexit Alt+X; the shifted form presses it as well.
    auto* shiftedExit = new QShortcut(QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_X), this);
    connect(shiftedExit, &QShortcut::activated, ui->bexit, &QToolButton::animateClick);

    new CharacterLimit(9, ui->Edit5);
    connect(ui->Edit5, &QLineEdit::textEdited, this, [this] { runCommand(&TForm1::Edit5Edited); });
    connect(ui->SpeedButton3, &QToolButton::clicked, this,
            [this] { runCommand(&TForm1::SpeedButton3Click); });
    connect(ui->SpeedButton8, &QToolButton::clicked, this,
            [this] { runCommand(&TForm1::SpeedButton8Click); });
    connect(ui->SpeedButton2, &QToolButton::clicked, this,
            [this] { runCommand(&TForm1::SpeedButton2Click); });
    connect(ui->SpeedButton1, &QToolButton::clicked, this,
            [this] { runCommand(&TForm1::SpeedButton1Click); });
    connect(ui->bexit, &QToolButton::clicked, this, [this] { runCommand(&TForm1::bexitClick); });

    ui->Edit5->setFocus();
}

TForm1::~TForm1() = default;

void TForm1::showEvent(QShowEvent* event)
{
    if (!m_placed) {
        m_placed = true;
        if (QScreen* where = screen())
            move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frameGeometry().size(),
                                     where->availableGeometry())
                     .topLeft());
    }
    QMainWindow::showEvent(event);
}

void TForm1::runCommand(void (TForm1::*command)())
{
    try {
        (this->*command)();
    } catch (...) {
        m_failures.handleCurrentException();
    }
}

void TForm1::setStatusText(const QString& text)
{
    m_statusPanels[0]->setText(text);
}

void TForm1::SpeedButton3Click()
{
    ui->SpeedButton8->setEnabled(true);
    const QString lot = Trim(ui->Edit5->text());
    m_data.checkSettings();
    const OrderLookup order = LookupOrder(m_data.ADOQuery1, lot);
    ui->Edit1->setText(QString::number(PlannedQuantity(m_data.ADOQuery1)));
    setStatusText(QStringLiteral("  品名: ") + Trim(order.first.productName));
}

void TForm1::SpeedButton8Click()
{
    ui->SpeedButton8->setEnabled(false);
    if (ui->Edit5->text().isEmpty()) {
        m_dialogs.showError(QStringLiteral("注意!!請檢查是否有輸入LotNo!!"));
        return;
    }
    const QString typed = Trim(ui->Edit5->text());
    m_data.checkSettings();
    const OrderLookup order = LookupOrder(m_data.ADOQuery1, typed);
    if (order.rowCount != 1) {
        m_dialogs.showError(QStringLiteral("注意~找不到此筆資料~!!LotNo:") + typed);
        return;
    }
    const QString lot = Trim(order.first.lotNo);
    const QString product = Trim(order.first.productName);
    int quantity = PlannedQuantity(m_data.ADOQuery1);
    if (!ui->Edit1->text().isEmpty())
        quantity = ReadInteger(ui->Edit1->text());
    // A negative quantity would queue a negative number of labels.
    if (quantity < 0) {
        m_dialogs.showError(QStringLiteral("注意~預計產量不可為負數!!"));
        return;
    }
    const QString labels = LabelCount(quantity).text;

    // Each check and its insert form one transaction on the data source's own thread, so
    // that two stations importing the same lot at once cannot both find it missing; the
    // product row is committed before the queue is checked. A lot that makes no date writes
    // nothing: a new product still shows in Memo1 before its date fails.
    const LotDates productDates(lot, m_clock);
    const bool newProduct = m_data.ADOQuery3.atomically(
        [product, lot, productDates](Session& master) {
            if (ProductKnown(master, product) != 0)
                return false;
            if (productDates.valid())
                AddProduct(master, product, lot, productDates.manufacture(), productDates.expiry(),
                           MaterialClass(product), LotSixthChar(lot));
            return true;
        },
        [product](Session& master) { return ProductKnown(master, product) != 0; });
    if (newProduct) {
        ui->Memo1->setPlainText(product);
        productDates.check();
    }
    const LotDates queueDates(lot, m_clock);
    const bool queued = m_data.ADOQuery2.atomically(
        [product, lot, queueDates, labels](Session& queue) {
            if (QueueEntryExists(queue, product, lot) != 0)
                return false;
            QueueLabels(queue, product, lot, queueDates.manufacture(), queueDates.expiry(), labels);
            return true;
        },
        [product, lot](Session& queue) { return QueueEntryExists(queue, product, lot) != 0; });
    if (!queued) {
        m_dialogs.showError(QStringLiteral("注意~是否重覆作匯入動作!!"));
        return;
    }
    m_dialogs.showInformation(QStringLiteral("資料匯入標籤成功!!"));
}

void TForm1::SpeedButton2Click()
{
    ui->Edit1->clear();
    ui->Edit5->clear();
    setStatusText(QString());
}

void TForm1::Edit5Edited()
{
    ui->Edit1->clear();
    setStatusText(QString());
}

void TForm1::SpeedButton1Click()
{
    ui->Memo1->clear();
}

void TForm1::bexitClick()
{
    close();
}
