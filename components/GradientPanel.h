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

// Direction of the gradient: VerticalGradient from the top edge to the bottom edge, HorizontalGradient from
// the left edge to the right edge.
enum GradientDirection : std::uint8_t { VerticalGradient = 0, HorizontalGradient = 1 };

// How the plain panel places its caption horizontally.
enum CaptionAlignment : std::uint8_t { CaptionLeft = 0, CaptionRight = 1, CaptionCentred = 2 };

// A bevel of the plain panel: none, sunken, raised, or a plain band of the panel colour.
enum PanelBevel : std::uint8_t { NoBevel = 0, LoweredBevel = 1, RaisedBevel = 2, SpaceBevel = 3 };

// The start of something `inner` long centred on something `outer` long:
// (outer - inner) / 2, an exact half going to the even neighbour (293.5 gives 294,
// 294.5 gives 294). Negative when inner is the longer.
int centredStart(int outer, int inner);

class GradientPanel : public QFrame {
    Q_OBJECT
public:
    // A panel with raised outer bevel of width 1, no inner bevel, border width 0,
    // colour clBtnFace, no caption, centred alignment; gradient from clBlack (ColorBegin)
    // to clWhite (ColorEnd), vertical, turned on.
    explicit GradientPanel(QWidget *parent = nullptr);
    ~GradientPanel() override;

    // Every write below compares with the stored value: an equal value does nothing,
    // another one is stored and the panel is repainted.

    // Colour at the interior's top edge (VerticalGradient) or left edge (HorizontalGradient). A system colour
    // is used raw: its index byte is red, green and blue are 0.
    ColourNumber colorBegin() const { return colorBegin_; }
    void setColorBegin(ColourNumber value);

    // Colour the gradient runs towards, reached at the bottom (VerticalGradient) or right (HorizontalGradient)
    // edge just outside the interior. Used raw like ColorBegin.
    ColourNumber colorEnd() const { return colorEnd_; }
    void setColorEnd(ColourNumber value);

    GradientDirection gradientDirection() const { return gradDirect_; }
    void setGradientDirection(GradientDirection value);

    // False: the panel paints exactly like a plain panel.
    bool useGradient() const { return useGradient_; }
    void setUseGradient(bool value);

    // The caption: on the plain panel one line placed by Alignment and centred
    // vertically inside the bevels; over the gradient one line centred on the whole
    // control, whatever the alignment. Empty draws nothing.
    QString caption() const { return caption_; }
    void setCaption(const QString &value);

    CaptionAlignment alignment() const { return alignment_; }
    void setAlignment(CaptionAlignment value);

    // Background of the plain panel and of its border band (shown resolved).
    ColourNumber color() const { return color_; }
    void setColor(ColourNumber value);

    // Colour of the caption text (shown resolved). The caption's face and size are the
    // widget's font (QWidget::setFont, which repaints by itself).
    ColourNumber fontColor() const { return fontColor_; }
    void setFontColor(ColourNumber value);

    PanelBevel bevelOuter() const { return bevelOuter_; }
    void setBevelOuter(PanelBevel value);

    PanelBevel bevelInner() const { return bevelInner_; }
    void setBevelInner(PanelBevel value);

    // Width in pixels of each bevel that is not NoBevel; at least 1.
    int bevelWidth() const { return bevelWidth_; }
    void setBevelWidth(int value);

    // Width in pixels of the band of the panel colour between the two bevels; at least 0.
    int borderWidth() const { return borderWidth_; }
    void setBorderWidth(int value);

    // The interior: the control's rectangle less the border width and the width of
    // each bevel that is not NoBevel, on every side. The gradient fills exactly this.
    QRect interiorRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintPlainPanel(QPainter &painter) const;
    void paintGradient(QPainter &painter, const QRect &interior) const;
    void paintCentredCaption(QPainter &painter) const;
    void paintBevel(QPainter &painter, QRect &rect, PanelBevel bevel) const;

    ColourNumber colorBegin_ = clBlack;
    ColourNumber colorEnd_ = clWhite;
    GradientDirection gradDirect_ = VerticalGradient;
    bool useGradient_ = true;
    QString caption_;
    CaptionAlignment alignment_ = CaptionCentred;
    ColourNumber color_ = clBtnFace;
    ColourNumber fontColor_ = clWindowText;
    PanelBevel bevelOuter_ = RaisedBevel;
    PanelBevel bevelInner_ = NoBevel;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
};

} // namespace zelto
