#pragma once
// The highlight colours dialog: one row of label and colour box for each of eight token
// classes of the PHP highlighter. A pick changes the token class's colour at once (the
// editor repaints while the dialog is open); OK stores the eight colours in the settings
// file and closes. There is no cancel: Esc does nothing, and the close button only
// hides the dialog, keeping the picks.

#include "settings/ColourBox.h"
#include "settings/IniFile.h"
#include "settings/StoredSettings.h"

#include <QDialog>
#include <QRect>

#include <array>
#include <optional>

class QLabel;
class QPushButton;

namespace zelto {

class ColoursDialog : public QDialog {
    Q_OBJECT
public:
    // attributes: the highlighter's eight token attributes, worked on directly (not
    // owned; they must outlive the dialog): HighlightAttributeSet::Of(*php).
    // parent: the owner (the main window), or none. iniFileName: the settings file;
    // empty means the one beside the program (a name is for tests).
    explicit ColoursDialog(const HighlightAttributeSet &attributes, QWidget *parent = nullptr,
                           const QString &iniFileName = QString());
    ~ColoursDialog() override;

    // Runs on each showing: box n selects the entry equal to the current colour of its
    // row's attribute, or nothing when no entry has that colour.
    void selectCurrentColours();

    // Run when the user picks an entry in box n: its row's attribute gets the picked
    // colour at once. Nothing is written to the settings file.
    void commentsColourChosen();
    void identifiersColourChosen();
    void invalidSymbolsColourChosen();
    void keywordsColourChosen();
    void numbersColourChosen();
    void stringsColourChosen();
    void symbolsColourChosen();
    void variablesColourChosen();

    // OK: writes the attributes' eight colours (not the boxes') under "ATTRIBUTES" in
    // the order "Comments", "Identifiers", "InvalidSymbols", "Keywords", "Numbers",
    // "Symbols", "Variables", "Strings", then closes the dialog (accept()). A refused
    // write is shown by the application's default error handler and the dialog stays
    // open; the keys before it stay written.
    void storeAndClose();

    // Rows from top to bottom: Comments, Identifiers, Invalid symbols, Keywords,
    // Numbers, Strings, Symbols, Variables.
    QLabel *commentsLabel, *identifiersLabel, *invalidSymbolsLabel, *keywordsLabel, *numbersLabel, *stringsLabel,
        *symbolsLabel, *variablesLabel;
    ColourBox *commentsBox, *identifiersBox, *invalidSymbolsBox, *keywordsBox, *numbersBox, *stringsBox, *symbolsBox,
        *variablesBox;
    QPushButton *okButton; // "ОК", first in the tab order, neither default nor cancel
    IniFile *settingsFile;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Row {
        QLabel *label;
        ColourBox *box;
        HighlightAttribute *attribute;
    };

    void buildRows();
    void colourChosen(int row);
    void placeOnShow();
    void paintBackground();

    HighlightAttributeSet attributes_;
    std::array<Row, 8> rows_{};
    std::optional<QRect> lastBounds_; // outer bounds when last hidden
};

} // namespace zelto
