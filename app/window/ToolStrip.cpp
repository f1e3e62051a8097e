/*
 * Lays out a strip of command buttons, three editable drop-down lists and a picture with a label
 * over it, all at fixed design coordinates. The constructor creates the children once; later only
 * the picture and the label change size, following the strip's width in resizeEvent. Buttons sit
 * in an array indexed by command number, which button() reads. fillList loads a list from a file,
 * and a user's choice in a list leaves the strip as listItemChosen.
 */
#include "app/window/ToolStrip.h"

#include "app/window/ToolbarIcons.h"
#include "app/window/WindowDesign.h"
#include "platform/Colors.h"
#include "platform/FileReading.h"
#include "platform/TextLines.h"

#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace zelto {

namespace {
// The strip's width in the design: the picture and the label keep their distance to its
// right edge from there.
constexpr int DesignWidth = 688;

// The label's font: the design's serif at 21 pixels. Where that serif is missing (it is
// not on Linux), Liberation Serif, as large as lets every line fit the label's width in
// the design: the system's default serif is wider, and would clip both lines.
QFont labelFontFitting(const QString &text, int width)
{
    QFont font;
    font.setFamilies({QStringLiteral("Georgia"), QStringLiteral("Liberation Serif")});
    font.setPixelSize(21);
    // QFontInfo reports the font the system resolved, not the one asked for, so a missing Georgia
    // shows up here.
    if (QFontInfo(font).family() == QLatin1String("Georgia"))
        return font;
    // The lines are measured one by one because horizontalAdvance does not break text at a
    // newline.
    const QStringList lines = text.split(QLatin1Char('\n'));
    const auto widest = [&lines](const QFont &f) {
        const QFontMetrics metrics(f);
        int most = 0;
        for (const QString &line : lines)
            most = std::max(most, metrics.horizontalAdvance(line));
        return most;
    };
    // Tries 21, 20, 19 and so on, and stops at 8 even if a line is still too wide, so the loop
    // ends for any width.
    while (font.pixelSize() > 8 && widest(font) > width)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}
} // namespace

ToolStrip::ToolStrip(QWidget *parent) : GradientPanel(parent)
{
    setObjectName(QStringLiteral("Strip"));
    setFixedHeight(73);
    setColorBegin(clBlue);
    setColorEnd(clBlack);
    setGradientDirection(VerticalGradient);
    setUseGradient(true);
    setToolTip(QStringLiteral("Все функции PHP"));
    buildButtons();
    buildLists();
    buildPicture();
}

QToolButton *ToolStrip::button(int number) const
{
    // Slots that buildButtons leaves unfilled are null from the array's initialisation; numbers
    // outside the array, such as -1 or 18, give null as well.
    return number >= 0 && number < static_cast<int>(buttons_.size()) ? buttons_[static_cast<std::size_t>(number)]
                                                                     : nullptr;
}

void ToolStrip::buildButtons()
{
    for (const ButtonDesign &design : Buttons) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(design.name));
        button->setAutoRaise(true);
        button->setGeometry(design.left, 8, 23, 22);
        button->setIconSize(QSize(16, 16));
        button->setIcon(toolbarIcon(design.number));
        button->setToolTip(QString::fromUtf8(design.hint));
        // For a screen reader: the hint as one line ('*' breaks the hint's lines).
        button->setAccessibleName(QString::fromUtf8(design.hint).remove(QLatin1Char('*')));
        // A click leaves the keyboard focus where it was, so a command can still act on the widget
        // being edited.
        button->setFocusPolicy(Qt::NoFocus);
        // The design number is the index and is not range-checked here: it must stay within 0..17.
        buttons_[static_cast<std::size_t>(design.number)] = button;
    }
}

void ToolStrip::buildLists()
{
    struct ListDesign {
        QComboBox **list;
        const char *name;
        int left, width;
        const char *hint;
        int rows;
    };
    const ListDesign lists[] = {
        {&functionsList_, "FunctionsList", 8, 145, "Функции PHP", 25},
        {&constantsList_, "ConstantsList", 160, 113, "Константы PHP", 8},
        {&variablesList_, "VariablesList", 280, 113, "Переменные PHP", 8},
    };
    for (const ListDesign &design : lists) {
        auto *list = new QComboBox(this);
        list->setObjectName(QString::fromLatin1(design.name));
        list->setEditable(true);
        // Text typed into the list and confirmed with Enter does not become a new entry.
        list->setInsertPolicy(QComboBox::NoInsert);
        list->setGeometry(design.left, 40, design.width, 21);
        list->setToolTip(QString::fromUtf8(design.hint));
        list->setAccessibleName(QString::fromUtf8(design.hint));
        list->setMaxVisibleItems(design.rows);
        // activated fires only on a user's choice, even of the entry already current, so the index
        // changes made in code here and in fillList emit nothing.
        connect(list, &QComboBox::activated, this, [this, list](int index) { emit listItemChosen(list, index); });
        *design.list = list;
    }
    functionsList_->addItem(QStringLiteral("Функции PHP"), QByteArray("Функции PHP"));
    functionsList_->setEditText(QString());
    // Adding the first entry to an empty combo box makes it current; this takes the selection
    // back.
    functionsList_->setCurrentIndex(-1);
    setTabOrder(functionsList_, constantsList_);
    setTabOrder(constantsList_, variablesList_);
}

void ToolStrip::buildPicture()
{
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("StripPicture"));
    picture_->setGeometry(400, 8, 281, 57);
    picture_->setScaledContents(true);
    picture_->setPixmap(stripPixmap());

    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("StripLabel"));
    // Lies within the picture's rectangle and shows above it because it is created later.
    label_->setGeometry(488, 8, 129, 50);
    label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label_->setText(QStringLiteral("OrlixSoft\nRezerazev Corp."));
    label_->setFont(labelFontFitting(label_->text(), 129));
    QPalette labelPalette = label_->palette();
    labelPalette.setColor(QPalette::WindowText, Qt::white);
    labelPalette.setColor(QPalette::Window, colorToQColor(clBtnFace));
    label_->setPalette(labelPalette);
    label_->setAutoFillBackground(true); // not transparent: the label fills its rectangle first
}

void ToolStrip::resizeEvent(QResizeEvent *event)
{
    // The picture and the label are anchored left, top and right.
    const int grown = width() - DesignWidth;
    // At width 788 grown is 100, so the picture becomes 381 wide and the label 229. At 400 grown
    // is -288 and both widths stop at 0 instead of going negative.
    picture_->setGeometry(400, 8, std::max(0, 281 + grown), 57);
    label_->setGeometry(488, 8, std::max(0, 129 + grown), 50);
    GradientPanel::resizeEvent(event);
}

void ToolStrip::fillList(QComboBox *list, const QString &fileName, bool sorted)
{
    // Read before clear(), so that an error raised here finds the old entries untouched.
    QByteArrayList lines = splitTextLines(readRegularFile(fileName));
    if (sorted) {
        // Stable, so lines differing only in case keep their order from the file.
        std::stable_sort(lines.begin(), lines.end(), [](const QByteArray &a, const QByteArray &b) {
            return QString::compare(QString::fromUtf8(a), QString::fromUtf8(b), Qt::CaseInsensitive) < 0;
        });
    }
    list->clear();
    // The line's undecoded bytes go along as item data, since decoding for display would replace
    // invalid UTF-8.
    for (const QByteArray &line : lines)
        list->addItem(QString::fromUtf8(line), line);
    list->setCurrentIndex(-1);
    list->setEditText(QString());
}

} // namespace zelto
