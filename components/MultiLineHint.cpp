#include "components/MultiLineHint.h"

#include <QGuiApplication>
#include <QScreen>
#include <QToolTip>

namespace zelto {

// A named callable rather than a lambda, so that the destructor can ask the
// application whether its handler is still this component's.
struct MultiLineHint::Handler {
    const MultiLineHint *component;
    void operator()(QString &HintStr, bool &CanShow, HintInfo &HintInfo) const
    {
        component->ShowHint(HintStr, CanShow, HintInfo);
    }
};

namespace {

int PrimaryScreenHeight()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

QFont InitialFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

// The hint's top edge is kept this far above the screen's bottom edge.
constexpr int kBottomMargin = 10;
// A cursor-rectangle top at which any control of ordinary height has an empty rectangle.
constexpr int kEmptyingTop = 999;

} // namespace

MultiLineHint::MultiLineHint(QObject *owner) : MultiLineHint(PrimaryScreenHeight(), owner) {}

MultiLineHint::MultiLineHint(int screenHeight, QObject *owner)
    : QObject(owner), font_(InitialFont()), screenHeight_(screenHeight)
{
    install();
}

MultiLineHint::~MultiLineHint()
{
    // Never leave the application holding a handler that points at a dead component.
    if (IsInstalled())
        Application::instance()->SetOnShowHint({});
}

void MultiLineHint::install()
{
    if (auto *app = Application::instance())
        app->SetOnShowHint(Handler{this});
}

bool MultiLineHint::IsInstalled() const
{
    const auto *app = Application::instance();
    if (!app)
        return false;
    const Handler *handler = app->OnShowHint().target<Handler>();
    return handler && handler->component == this;
}

void MultiLineHint::SetFont(const QFont *font)
{
    if (font)
        font_ = *font;
    if (onFontChange_)
        onFontChange_(this);
}

void MultiLineHint::ShowHint(QString &HintStr, bool &CanShow, HintInfo &HintInfo) const
{
    (void)CanShow; // the component never vetoes a hint
    if (!active_)
        return;

    // One pass; a carriage return is all the hint window needs to start a new line.
    const QChar separator = QChar::fromLatin1(separator_);
    for (QChar &c : HintStr) {
        if (c == separator)
            c = QLatin1Char('\r');
    }

    // Screen height 0 means none was known: no bottom edge to keep clear of.
    if (screenHeight_ > 0 && HintInfo.HintPos.y() + kBottomMargin > screenHeight_)
        HintInfo.HintPos.setY(screenHeight_ - kBottomMargin - 1);

    HintInfo.CursorRect.setTop(kEmptyingTop);
    HintInfo.HintColor = color_;

    // The hint window keeps the font it was last given, whatever later hints do.
    if (QToolTip::font() != font_)
        QToolTip::setFont(font_);
}

} // namespace zelto
