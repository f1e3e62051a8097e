#pragma once
// The editor's pop-up menu of code templates: one item a template, its caption being the
// code it inserts.

class QMenu;
class QWidget;
class QAction;
class QByteArray;

namespace zelto {

// The menu, named "TemplatesMenu", its items named by the templates.
QMenu *makeTemplatesMenu(QWidget *parent);

// The code a template's item inserts: its caption as shown.
QByteArray templateCode(const QAction *item);

} // namespace zelto
