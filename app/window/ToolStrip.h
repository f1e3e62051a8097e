#pragma once
// The strip above the work area: the command buttons, the three reference lists of PHP's
// functions, constants and variables, and the maker's picture and label. The picture and
// the label widen and narrow with the strip.

#include "components/GradientPanel.h"

#include <QString>

#include <array>

class QComboBox;
class QLabel;
class QToolButton;

namespace zelto {

class ToolStrip : public GradientPanel {
    Q_OBJECT
public:
    explicit ToolStrip(QWidget *parent);

    // The button of a command by its number (1..17; 13 has none: null).
    QToolButton *button(int number) const;
    QComboBox *functionsList() const { return functionsList_; }
    QComboBox *constantsList() const { return constantsList_; }
    QComboBox *variablesList() const { return variablesList_; }

    // Fills a list with the lines of a list file (one entry a line, its text inserted as
    // it stands), in the file's order or sorted ignoring case; nothing is selected. A
    // file that cannot be read raises a file error and leaves the list as it was.
    static void fillList(QComboBox *list, const QString &fileName, bool sorted);

signals:
    // An entry of a reference list was chosen.
    void listItemChosen(QComboBox *list, int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildButtons();
    void buildLists();
    void buildPicture();

    std::array<QToolButton *, 18> buttons_{}; // index = button number; 0 and 13 unused
    QComboBox *functionsList_ = nullptr;
    QComboBox *constantsList_ = nullptr;
    QComboBox *variablesList_ = nullptr;
    QLabel *picture_ = nullptr;
    QLabel *label_ = nullptr;
};

} // namespace zelto
