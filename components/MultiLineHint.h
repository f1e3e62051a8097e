#pragma once
// The multi-line hint: a non-visual component that takes over the application's
// show-hint event and restyles every hint the application shows. Before each hint it
// breaks the text into lines at a separator character, keeps the hint clear of the
// screen's bottom edge, makes the hint follow the pointer, and gives it the
// component's background colour and font.

#include "platform/Application.h"
#include "platform/Colors.h"

#include <QFont>
#include <QObject>
#include <QString>
#include <functional>

namespace zelto {

// An event that only names who raised it.
using NotifyHandler = std::function<void(QObject *sender)>;

class MultiLineHint : public QObject {
    Q_OBJECT
public:
    // Active, separator '*', colour clWindow, font "Arial" 8 points without style;
    // records the primary screen's height (read once, here) and installs this
    // component's handler as the application's show-hint handler, replacing whatever
    // was there: of several instances the one created last wins. Without a
    // Application nothing is installed.
    explicit MultiLineHint(QObject *owner = nullptr);

    // The same, with the screen height given instead of read from the primary screen.
    MultiLineHint(int screenHeight, QObject *owner);

    // Detaches the handler when the application's show-hint handler is still this
    // component's; another instance's handler is left in place.
    ~MultiLineHint() override;

    // The owned font itself, not a copy: changing it raises nothing and takes effect at
    // the next hint.
    QFont &font() { return font_; }
    const QFont &font() const { return font_; }

    // Copies every attribute of `font` into the owned font; nullptr copies nothing.
    // Either way OnFontChange is then raised with this component as sender.
    void setFont(const QFont *font);

    // Colour of the hint text as the component holds it. Stored and handed on with the
    // font, but the hint window draws its text in the system's hint text colour, so it
    // does not show.
    ColourNumber fontColor() const { return fontColor_; }
    void setFontColor(ColourNumber value) { fontColor_ = value; }

    // False: hints are shown exactly as the application prepared them. What earlier
    // hints did (the font handed to the hint window) stays.
    bool active() const { return active_; }
    void setActive(bool value) { active_ = value; }

    // The character that marks a line break in hint texts. A byte; as a character it
    // stands for the code point of the same number ('*' is '*').
    char separator() const { return separator_; }
    void setSeparator(char value) { separator_ = value; }

    // Background colour given to every hint.
    ColourNumber color() const { return color_; }
    void setColor(ColourNumber value) { color_ = value; }

    // Raised after SetFont, never by changes made through font().
    const NotifyHandler &onFontChange() const { return onFontChange_; }
    void setOnFontChange(NotifyHandler handler) { onFontChange_ = std::move(handler); }

    // The screen height recorded at construction; 0 when there was no screen.
    int screenHeight() const { return screenHeight_; }

    // The show-hint handler, as the application calls it just before showing a hint.
    // Unless inactive it: puts a carriage return in place of every separator; moves a
    // hint top that lies within 10 pixels of the recorded screen height (top + 10 >
    // height) to height - 11; gives the cursor rectangle top 999, which empties it so
    // the hint follows the pointer; sets the hint colour to Color; hands the font to
    // the hint window (QToolTip::setFont). CanShow, the hint's x, the maximum width
    // and the timeouts are left as they are.
    void showHint(QString &hintStr, bool &canShow, HintInfo &hintInfo) const;

    // True when the application's show-hint handler is this component's.
    bool isInstalled() const;

private:
    struct Handler; // the callable installed in the application; knows its component

    void install();

    QFont font_;
    ColourNumber fontColor_ = clWindowText;
    bool active_ = true;
    char separator_ = '*';
    ColourNumber color_ = clWindow;
    NotifyHandler onFontChange_;
    int screenHeight_ = 0;
};

} // namespace zelto
