#pragma once
// The gradient panel: a container panel with the look of the class library's panel
// (bevels, border, caption placed by its alignment) whose interior is filled with a
// linear gradient between two colour numbers, from top to bottom or from left to
// right, with the caption drawn once more, centred over the gradient.

#include "platform/Colors.h"

#include <QFrame>
#include <QRect>
#include <QString>
#include <cstdint>

class QPainter;

namespace zelto {

// Direction of the gradient: gdVert from the top edge to the bottom edge, gdHorz from
// the left edge to the right edge.
enum TGradDirect : std::uint8_t { gdVert = 0, gdHorz = 1 };

// How the plain panel places its caption horizontally.
enum TAlignment : std::uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// A bevel of the plain panel: none, sunken, raised, or a plain band of the panel colour.
enum TPanelBevel : std::uint8_t { bvNone = 0, bvLowered = 1, bvRaised = 2, bvSpace = 3 };

// The start of something `inner` long centred on something `outer` long:
// (outer - inner) / 2, an exact half going to the even neighbour (293.5 gives 294,
// 294.5 gives 294). Negative when inner is the longer.
int CentredStart(int outer, int inner);

class TOrlixGradPanel : public QFrame {
    Q_OBJECT
public:
    // A panel with raised outer bevel of width 1, no inner bevel, border width 0,
    // colour clBtnFace, no caption, centred alignment; gradient from clBlack (ColorBegin)
    // to clWhite (ColorEnd), vertical, turned on.
    explicit TOrlixGradPanel(QWidget *parent = nullptr);
    ~TOrlixGradPanel() override;

    // Every write below compares with the stored value: an equal value does nothing,
    // another one is stored and the panel is repainted.

    // Colour at the interior's top edge (gdVert) or left edge (gdHorz). A system colour
    // is used raw: its index byte is red, green and blue are 0.
    TColor ColorBegin() const { return colorBegin_; }
    void SetColorBegin(TColor value);

    // Colour the gradient runs towards, reached at the bottom (gdVert) or right (gdHorz)
    // edge just outside the interior. Used raw like ColorBegin.
    TColor ColorEnd() const { return colorEnd_; }
    void SetColorEnd(TColor value);

    TGradDirect GradDirect() const { return gradDirect_; }
    void SetGradDirect(TGradDirect value);

    // False: the panel paints exactly like a plain panel.
    bool UseGradient() const { return useGradient_; }
    void SetUseGradient(bool value);

    // The caption: on the plain panel one line placed by Alignment and centred
    // vertically inside the bevels; over the gradient one line centred on the whole
    // control, whatever the alignment. Empty draws nothing.
    QString Caption() const { return caption_; }
    void SetCaption(const QString &value);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);

    // Background of the plain panel and of its border band (shown resolved).
    TColor Color() const { return color_; }
    void SetColor(TColor value);

    // Colour of the caption text (shown resolved). The caption's face and size are the
    // widget's font (QWidget::setFont, which repaints by itself).
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor value);

    TPanelBevel BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TPanelBevel value);

    TPanelBevel BevelInner() const { return bevelInner_; }
    void SetBevelInner(TPanelBevel value);

    // Width in pixels of each bevel that is not bvNone; at least 1.
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int value);

    // Width in pixels of the band of the panel colour between the two bevels; at least 0.
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);

    // The interior: the control's rectangle less the border width and the width of
    // each bevel that is not bvNone, on every side. The gradient fills exactly this.
    QRect InteriorRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintPlainPanel(QPainter &painter) const;
    void paintGradient(QPainter &painter, const QRect &interior) const;
    void paintCentredCaption(QPainter &painter) const;
    void paintBevel(QPainter &painter, QRect &rect, TPanelBevel bevel) const;

    TColor colorBegin_ = clBlack;
    TColor colorEnd_ = clWhite;
    TGradDirect gradDirect_ = gdVert;
    bool useGradient_ = true;
    QString caption_;
    TAlignment alignment_ = taCenter;
    TColor color_ = clBtnFace;
    TColor fontColor_ = clWindowText;
    TPanelBevel bevelOuter_ = bvRaised;
    TPanelBevel bevelInner_ = bvNone;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
};

} // namespace zelto
