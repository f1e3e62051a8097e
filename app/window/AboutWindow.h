#pragma once
// The about window: the program's name, developer, version, release date and two
// links (the maker's web site, an e-mail to the developer), built afresh each time it
// is opened and freed again when it closes.

#include <QString>

class QAction;
class QWidget;

namespace zelto {

// The developer's name as the about window shows it.
QString developerName();
// The maker's web-site address, shown by the web link and opened by OpenMakerWebSite.
QString makerWebSite();
// The developer's e-mail address, shown by the e-mail link; WriteDeveloperEmail opens
// "mailto:" followed by it.
QString developerEmail();

// Builds the about window (outer bounds 400, 300, 428 x 238; caption "Zelto PHP 2.0";
// font "Courier New" 13 pixels; twelve labels; an "OK" default button at 136, 176,
// 145 x 25), shows it modally over `mainWindow` and returns when it has been closed
// (OK, Enter, or the window's close box), having freed everything it created.
// Clicking the web link triggers `webSiteAction`, the e-mail link `emailAction`; a null action
// leaves its link without effect. The window stays open after a link click.
void showAboutWindow(QWidget *mainWindow, QAction *webSiteAction, QAction *emailAction);

// The web link's command: the desktop's URL handler opens makerWebSite(). A failure
// (no handler for web addresses) is not reported.
void openMakerWebSite();

// The e-mail link's command: the desktop's URL handler opens "mailto:" followed by
// developerEmail(), starting a new message to the developer. A failure is not reported.
void writeDeveloperEmail();

} // namespace zelto
