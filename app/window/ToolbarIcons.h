// The main window's toolbar pictures, the picture of its strip and the program's icon.
// Every picture is our own: the toolbar ones are drawn in code, the strip one is a
// JPEG made by app/resources/make-strip.sh and compiled into the program as a resource.
// The icon is the menu entry's (packaging/icons/), compiled in as a resource too.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace zelto {

// The picture of toolbar button toolButtons<buttonNumber>.
// buttonNumber is one of 1..12, 14, 15, 16, 17; for those the icon holds one 16x16
// picture with a transparent background (and, when hasOwnDisabledPicture(buttonNumber),
// a second, greyed 16x16 picture for QIcon::Disabled). Any other number gives a null QIcon.
// The pictures are drawn on each call; a QGuiApplication must exist.
//   1 blank sheet            2 open folder with arrow    3 floppy disk
//   4 video camera over an envelope                     5 video camera
//   6 printer                7 blue arrow curving left   8 blue arrow curving right
//   9 two sheets            10 scissors                 11 clipboard with a sheet
//  12 black cross           14 spiral notepad           15 yellow question mark
//  16 two letters A joined by a red double arrow        17 globe
QIcon toolbarIcon(int buttonNumber);

// True for the buttons whose icon carries its own greyed picture for QIcon::Disabled
// (4, 5, 14, 16, 17); false for every other number, whose disabled look Qt derives.
bool hasOwnDisabledPicture(int buttonNumber);

// The strip's picture: the 150x150 JPEG ":/resources/strip.jpg" (light blue background,
// a bell with a frost ornament). Registers the resource itself, so it also works when
// this file is linked from a static library. A null QPixmap only if the resource is
// missing from the build. A QGuiApplication must exist.
QPixmap stripPixmap();

// The program's icon, for its windows' title bars and the desktop's task lists: the
// pictures of its menu entry's icon at 16 to 256 pixels. A QGuiApplication must exist.
QIcon programIcon();

} // namespace zelto
