#include "app/window/TemplatesMenu.h"

#include "app/window/WindowDesign.h"

#include <QAction>
#include <QByteArray>
#include <QMenu>

namespace zelto {

QMenu *makeTemplatesMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("TemplatesMenu"));
    for (const TemplateItem &item : Templates) {
        QString caption = QString::fromUtf8(item.caption);
        // A menu takes "&" as a mnemonic mark: double it so that the caption shows whole.
        QAction *action = menu->addAction(caption.replace(QLatin1Char('&'), QLatin1String("&&")));
        action->setObjectName(QString::fromLatin1(item.name));
    }
    return menu;
}

QByteArray templateCode(const QAction *item)
{
    QString caption = item->text();
    caption.remove(QLatin1Char('&'));
    return caption.toUtf8();
}

} // namespace zelto
