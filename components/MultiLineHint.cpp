#include "components/MultiLineHint.h"

#include <QGuiApplication>
#include <QScreen>
#include <QToolTip>

namespace zelto {

// A named callable rather than a lambda, so that the destructor can ask the
// application whether its handler is still this component's.
struct MultiLineHint::Handler {
    const MultiLineHint *component;
    void operator()(QString &hintStr, bool &canShow, HintInfo &hintInfo) const
    {
        component->showHint(hintStr, canShow, hintInfo);
    }
};

namespace {

int primaryScreenHeight()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

QFont initialFont()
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

MultiLineHint::MultiLineHint(QObject *owner) : MultiLineHint(primaryScreenHeight(), owner) {}

MultiLineHint::MultiLineHint(int screenHeight, QObject *owner)
    : QObject(owner), font_(initialFont()), screenHeight_(screenHeight)
{
    install();
}

MultiLineHint::~MultiLineHint()
{
    // Never leave the application holding a handler that points at a dead component.
    if (isInstalled())
        Application::instance()->setOnShowHint({});
}

void MultiLineHint::install()
{
    if (auto *app = Application::instance())
        app->setOnShowHint(Handler{this});
}

bool MultiLineHint::isInstalled() const
{
    const auto *app = Application::instance();
    if (!app)
        return false;
    const Handler *handler = app->onShowHint().target<Handler>();
    return handler && handler->component == this;
}

void MultiLineHint::setFont(const QFont *font)
{
    if (font)
        font_ = *font;
    if (onFontChange_)
        onFontChange_(this);
}

void MultiLineHint::showHint(QString &hintStr, bool &canShow, HintInfo &hintInfo) const
{
    (void)canShow; // the component never vetoes a hint
    if (!active_)
        return;

    // One pass; a carriage return is all the hint window needs to start a new line.
    const QChar separator = QChar::fromLatin1(separator_);
    for (QChar &c : hintStr) {
        if (c == separator)
            c = QLatin1Char('\r');
    }

    // Screen height 0 means none was known: no bottom edge to keep clear of.
    if (screenHeight_ > 0 && hintInfo.hintPos.y() + kBottomMargin > screenHeight_)
        hintInfo.hintPos.setY(screenHeight_ - kBottomMargin - 1);

    hintInfo.cursorRect.setTop(kEmptyingTop);
    hintInfo.hintColor = color_;

    // The hint window keeps the font it was last given, whatever later hints do.
    if (QToolTip::font() != font_)
        QToolTip::setFont(font_);
}

} // namespace zelto
