/*
 * Two methods put the bar into one of its two states, text and reload button together, and show
 * it; a click only hides it and emits a signal, so reading the file is left to the receiver.
 */
#include "app/window/DiskChangeBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace zelto {

DiskChangeBar::DiskChangeBar(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("DiskChangeBar"));
    setFrameShape(QFrame::StyledPanel);
    // A note's colours, the way a window tells of something outside it.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xC2));
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    // A child widget does not paint its palette's Window colour unless told to.
    setAutoFillBackground(true);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("DiskChangeMessage"));
    reload_ = new QPushButton(QStringLiteral("Перезагрузить"), this);
    reload_->setObjectName(QStringLiteral("ReloadButton"));
    auto *keep = new QPushButton(QStringLiteral("Оставить"), this);
    keep->setObjectName(QStringLiteral("KeepButton"));
    row->addWidget(message_, 1);
    row->addWidget(reload_);
    row->addWidget(keep);

    connect(reload_, &QPushButton::clicked, this, [this] {
        // Hidden before the signal, so a directly connected slot that shows the bar again is not
        // undone.
        hide();
        emit reloadChosen();
    });
    connect(keep, &QPushButton::clicked, this, [this] {
        hide();
        emit keepChosen();
    });
    // An explicit hide keeps the bar from appearing along with its parent.
    hide();
}

void DiskChangeBar::offerReload()
{
    message_->setText(QStringLiteral("Файл изменён на диске другой программой."));
    // An earlier sayRemoved may have hidden the button.
    reload_->show();
    show();
}

void DiskChangeBar::sayRemoved()
{
    message_->setText(QStringLiteral("Файл удалён с диска другой программой."));
    reload_->hide();
    show();
}

QString DiskChangeBar::message() const
{
    return message_->text();
}

} // namespace zelto
