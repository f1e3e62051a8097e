#pragma once
// The colour box: a drop-down list of the 50 named colours (namedColors(), in
// their order), each entry drawn as a swatch of the colour followed by its identifier
// ("clTeal"). There is no entry for a custom colour, for no colour or for a default one.
// A system colour's swatch shows the desktop's current colour for it and follows
// changes of the application palette; its number stays the raw one.

#include "platform/Colors.h"

#include <QComboBox>

namespace zelto {

class ColourBox : public QComboBox {
    Q_OBJECT
public:
    explicit ColourBox(QWidget *parent = nullptr);

    // The colour number of entry index (0..49) and its identifier.
    ColourNumber colourAt(int index) const;
    QString colourNameAt(int index) const;

    // The colour number of the selected entry; clBlack when none is selected.
    ColourNumber selectedColour() const;

    // Selects the entry whose colour number equals color; when no entry has it, the box
    // shows no selection. Emits no activated() (that signal means a pick by the user).
    void setSelectedColour(ColourNumber color);

protected:
    bool event(QEvent *event) override;

private:
    void paintSwatches();
};

} // namespace zelto
