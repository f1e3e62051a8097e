#include "settings/ColourBox.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace zelto {

namespace {

constexpr int itemHeight = 16;
const QSize swatchSize(14, 12);

// The drop-down list's entries are 16 pixels high whatever the style would make them.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), itemHeight};
    }
};

QIcon swatch(ColourNumber color)
{
    QPixmap pixmap(swatchSize);
    pixmap.fill(colorToQColor(color));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

} // namespace

ColourBox::ColourBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    // A drop-down list of eight rows below the box, not a menu over it.
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    setMaxVisibleItems(8);
    setIconSize(swatchSize);
    setItemDelegate(new FixedHeightDelegate(this));
    for (const NamedColor &named : namedColors())
        addItem(QString::fromLatin1(named.identifier), QVariant::fromValue<int>(named.value));
    paintSwatches();
    setCurrentIndex(-1);
}

ColourNumber ColourBox::colourAt(int index) const
{
    return itemData(index).toInt();
}

QString ColourBox::colourNameAt(int index) const
{
    return itemText(index);
}

ColourNumber ColourBox::selectedColour() const
{
    return currentIndex() < 0 ? clBlack : colourAt(currentIndex());
}

void ColourBox::setSelectedColour(ColourNumber color)
{
    // Raw numbers are compared: clWindowText is not clBlack even where it looks black.
    setCurrentIndex(findData(QVariant::fromValue<int>(color)));
}

bool ColourBox::event(QEvent *event)
{
    // System colours are drawn as the desktop shows them now.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        paintSwatches();
    return QComboBox::event(event);
}

void ColourBox::paintSwatches()
{
    for (int i = 0; i < count(); ++i)
        setItemIcon(i, swatch(colourAt(i)));
}

} // namespace zelto
