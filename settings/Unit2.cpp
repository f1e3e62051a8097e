#include "settings/Unit2.h"

#include "platform/Application.h"
#include "settings/OuterBounds.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

const QSize designSize(305, 272);

// The designed face first; where it is missing, the metric twin of the face Windows
// itself puts in its place, so that the labels keep their designed widths and the
// longest one still ends before the colour boxes.
QFont designFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setPointSize(8);
    return font;
}

} // namespace

TForm2::TForm2(const THighlightAttributes &attributes, QWidget *parent, const QString &iniFileName)
    : QDialog(parent), attributes_(attributes)
{
    setWindowTitle(QStringLiteral("Настройка подсветки"));
    setFont(designFont());
    setAutoFillBackground(true);
    paintBackground();

    ini = new TOrlixIniFile(this, iniFileName);

    // Created first, so that it comes first in the tab order and takes the focus.
    Button1 = new QPushButton(QStringLiteral("ОК"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(112, 208, 75, 25);
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);

    buildRows();
    resize(designSize); // replaced by the outer size when first shown
}

TForm2::~TForm2() = default;

void TForm2::buildRows()
{
    struct Design {
        const char *caption;
        TSynHighlighterAttributes *attribute;
        QLabel **label;
        TColorBox **box;
        void (TForm2::*select)();
    };
    const Design design[8] = {
        {"Комментарии", attributes_.Comment, &Label1, &ColorBox1, &TForm2::ColorBox1Select},
        {"Идентификаторы", attributes_.Identifier, &Label2, &ColorBox2, &TForm2::ColorBox2Select},
        {"Неправильные символы", attributes_.InvalidSymbol, &Label3, &ColorBox3, &TForm2::ColorBox3Select},
        {"Ключевые слова", attributes_.Key, &Label4, &ColorBox4, &TForm2::ColorBox4Select},
        {"Числа", attributes_.Number, &Label5, &ColorBox5, &TForm2::ColorBox5Select},
        {"Строки", attributes_.String, &Label6, &ColorBox6, &TForm2::ColorBox6Select},
        {"Символы", attributes_.Symbol, &Label7, &ColorBox7, &TForm2::ColorBox7Select},
        {"Переменные", attributes_.Variable, &Label8, &ColorBox8, &TForm2::ColorBox8Select},
    };
    QWidget *previous = Button1;
    for (int n = 0; n < 8; ++n) {
        const Design &d = design[n];
        auto *label = new QLabel(QString::fromUtf8(d.caption), this);
        label->setObjectName(QStringLiteral("Label%1").arg(n + 1));
        label->move(8, 16 + 24 * n);
        label->adjustSize();
        auto *box = new TColorBox(this);
        box->setObjectName(QStringLiteral("ColorBox%1").arg(n + 1));
        box->setGeometry(144, 8 + 24 * n, 145, 22);
        connect(box, &QComboBox::activated, this, d.select);
        setTabOrder(previous, box);
        previous = box;
        *d.label = label;
        *d.box = box;
        rows_[n] = {label, box, d.attribute};
    }
}

void TForm2::FormShow()
{
    for (const Row &row : rows_) {
        if (row.attribute)
            row.box->SetSelected(row.attribute->Foreground());
        else
            row.box->setCurrentIndex(-1);
    }
}

void TForm2::colorBoxSelect(int row)
{
    const Row &r = rows_[row];
    if (r.attribute && r.box->currentIndex() >= 0)
        r.attribute->SetForeground(r.box->Selected());
}

void TForm2::ColorBox1Select() { colorBoxSelect(0); }
void TForm2::ColorBox2Select() { colorBoxSelect(1); }
void TForm2::ColorBox3Select() { colorBoxSelect(2); }
void TForm2::ColorBox4Select() { colorBoxSelect(3); }
void TForm2::ColorBox5Select() { colorBoxSelect(4); }
void TForm2::ColorBox6Select() { colorBoxSelect(5); }
void TForm2::ColorBox7Select() { colorBoxSelect(6); }
void TForm2::ColorBox8Select() { colorBoxSelect(7); }

void TForm2::Button1Click()
{
    zelto::Guarded([this] {
        WriteColorSettings(*ini, attributes_);
        accept();
    });
}

void TForm2::placeOnShow()
{
    if (lastBounds_) {
        zelto::SetOuterBounds(*this, *lastBounds_);
        return;
    }
    // The first showing: centred on the screen, as a whole window of the design size.
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(QPoint(0, 0), designSize);
    const QPoint topLeft(area.left() + (area.width() - designSize.width()) / 2,
                         area.top() + (area.height() - designSize.height()) / 2);
    zelto::SetOuterBounds(*this, QRect(topLeft, designSize));
}

void TForm2::showEvent(QShowEvent *event)
{
    // The window is not on screen yet: placing it here means it appears in place. Having
    // been moved, QDialog leaves it there instead of centring it over its parent.
    if (!event->spontaneous()) {
        placeOnShow();
        FormShow();
    }
    QDialog::showEvent(event);
}

void TForm2::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        lastBounds_ = zelto::OuterBounds(*this);
    QDialog::hideEvent(event);
}

void TForm2::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept(); // no cancel: Esc neither closes nor restores anything
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter presses the button that has the focus, and only that one.
        if (Button1->hasFocus())
            Button1->click();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TForm2::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ApplicationPaletteChange)
        paintBackground();
    QDialog::changeEvent(event);
}

void TForm2::paintBackground()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, zelto::ColorToQColor(zelto::clBtnFace));
    setPalette(p);
}
