#include "settings/ColoursDialog.h"

#include "platform/Application.h"
#include "settings/OuterBounds.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace zelto {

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

ColoursDialog::ColoursDialog(const HighlightAttributeSet &attributes, QWidget *parent, const QString &iniFileName)
    : QDialog(parent), attributes_(attributes)
{
    setWindowTitle(QStringLiteral("Настройка подсветки"));
    setFont(designFont());
    setAutoFillBackground(true);
    paintBackground();

    settingsFile = new IniFile(this, iniFileName);

    // Created first, so that it comes first in the tab order and takes the focus.
    okButton = new QPushButton(QStringLiteral("ОК"), this);
    okButton->setObjectName(QStringLiteral("OkButton"));
    okButton->setGeometry(112, 208, 75, 25);
    okButton->setAutoDefault(false);
    okButton->setDefault(false);
    connect(okButton, &QPushButton::clicked, this, &ColoursDialog::storeAndClose);

    buildRows();
    resize(designSize); // replaced by the outer size when first shown
}

ColoursDialog::~ColoursDialog() = default;

void ColoursDialog::buildRows()
{
    struct Design {
        const char *caption;
        HighlightAttribute *attribute;
        const char *name; // of the row's label and box: "<name>Label", "<name>Box"
        QLabel **label;
        ColourBox **box;
        void (ColoursDialog::*select)();
    };
    const Design design[8] = {
        {"Комментарии", attributes_.comment, "Comments", &commentsLabel, &commentsBox,
         &ColoursDialog::commentsColourChosen},
        {"Идентификаторы", attributes_.identifier, "Identifiers", &identifiersLabel, &identifiersBox,
         &ColoursDialog::identifiersColourChosen},
        {"Неправильные символы", attributes_.invalidSymbol, "InvalidSymbols", &invalidSymbolsLabel, &invalidSymbolsBox,
         &ColoursDialog::invalidSymbolsColourChosen},
        {"Ключевые слова", attributes_.key, "Keywords", &keywordsLabel, &keywordsBox,
         &ColoursDialog::keywordsColourChosen},
        {"Числа", attributes_.number, "Numbers", &numbersLabel, &numbersBox, &ColoursDialog::numbersColourChosen},
        {"Строки", attributes_.string, "Strings", &stringsLabel, &stringsBox, &ColoursDialog::stringsColourChosen},
        {"Символы", attributes_.symbol, "Symbols", &symbolsLabel, &symbolsBox, &ColoursDialog::symbolsColourChosen},
        {"Переменные", attributes_.variable, "Variables", &variablesLabel, &variablesBox,
         &ColoursDialog::variablesColourChosen},
    };
    QWidget *previous = okButton;
    for (int n = 0; n < 8; ++n) {
        const Design &d = design[n];
        auto *label = new QLabel(QString::fromUtf8(d.caption), this);
        label->setObjectName(QLatin1String(d.name) + QLatin1String("Label"));
        label->move(8, 16 + 24 * n);
        label->adjustSize();
        auto *box = new ColourBox(this);
        box->setObjectName(QLatin1String(d.name) + QLatin1String("Box"));
        box->setGeometry(144, 8 + 24 * n, 145, 22);
        connect(box, &QComboBox::activated, this, d.select);
        setTabOrder(previous, box);
        previous = box;
        *d.label = label;
        *d.box = box;
        rows_[n] = {label, box, d.attribute};
    }
}

void ColoursDialog::selectCurrentColours()
{
    for (const Row &row : rows_) {
        if (row.attribute)
            row.box->setSelectedColour(row.attribute->foreground());
        else
            row.box->setCurrentIndex(-1);
    }
}

void ColoursDialog::colourChosen(int row)
{
    const Row &r = rows_[row];
    if (r.attribute && r.box->currentIndex() >= 0)
        r.attribute->setForeground(r.box->selectedColour());
}

void ColoursDialog::commentsColourChosen()
{
    colourChosen(0);
}
void ColoursDialog::identifiersColourChosen()
{
    colourChosen(1);
}
void ColoursDialog::invalidSymbolsColourChosen()
{
    colourChosen(2);
}
void ColoursDialog::keywordsColourChosen()
{
    colourChosen(3);
}
void ColoursDialog::numbersColourChosen()
{
    colourChosen(4);
}
void ColoursDialog::stringsColourChosen()
{
    colourChosen(5);
}
void ColoursDialog::symbolsColourChosen()
{
    colourChosen(6);
}
void ColoursDialog::variablesColourChosen()
{
    colourChosen(7);
}

void ColoursDialog::storeAndClose()
{
    guarded([this] {
        writeColorSettings(*settingsFile, attributes_);
        accept();
    });
}

void ColoursDialog::placeOnShow()
{
    if (lastBounds_) {
        setOuterBounds(*this, *lastBounds_);
        return;
    }
    // The first showing: centred on the screen, as a whole window of the design size.
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(QPoint(0, 0), designSize);
    const QPoint topLeft(area.left() + (area.width() - designSize.width()) / 2,
                         area.top() + (area.height() - designSize.height()) / 2);
    setOuterBounds(*this, QRect(topLeft, designSize));
}

void ColoursDialog::showEvent(QShowEvent *event)
{
    // The window is not on screen yet: placing it here means it appears in place. Having
    // been moved, QDialog leaves it there instead of centring it over its parent.
    if (!event->spontaneous()) {
        placeOnShow();
        selectCurrentColours();
    }
    QDialog::showEvent(event);
}

void ColoursDialog::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        lastBounds_ = outerBounds(*this);
    QDialog::hideEvent(event);
}

void ColoursDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept(); // no cancel: Esc neither closes nor restores anything
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter presses the button that has the focus, and only that one.
        if (okButton->hasFocus())
            okButton->click();
        event->accept();
        return;
    default: QDialog::keyPressEvent(event);
    }
}

void ColoursDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ApplicationPaletteChange)
        paintBackground();
    QDialog::changeEvent(event);
}

void ColoursDialog::paintBackground()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, colorToQColor(clBtnFace));
    setPalette(p);
}

} // namespace zelto
