#include "app/window/AboutWindow.h"

#include "platform/Colors.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

namespace zelto {

QString developerName()
{
    return QStringLiteral("OrlixSoft");
}
QString makerWebSite()
{
    return QStringLiteral("http://www.example.com");
}
QString developerEmail()
{
    return QStringLiteral("orlixsoft@example.com");
}

void openMakerWebSite()
{
    // The result is not examined: without a browser nothing happens and nothing is said.
    QDesktopServices::openUrl(QUrl(makerWebSite()));
}

void writeDeveloperEmail()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + developerEmail()));
}

namespace {

constexpr QPoint kWindowPos(400, 300);
constexpr QSize kOuterSize(428, 238);
constexpr int kLeftColumn = 8;
constexpr int kRightColumn = 184;
constexpr int kRowTops[] = {8, 32, 56, 80, 104, 128};

// The window's own face: "Courier New", 13 pixels, no style.
QFont windowFont(bool underline)
{
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(13);
    font.setUnderline(underline);
    return font;
}

// A label that runs a command when clicked: pressed and released over it with the
// left button, as a click on a label is.
class LinkLabel : public QLabel {
public:
    LinkLabel(QWidget *parent, std::function<void()> onClick) : QLabel(parent), onClick_(std::move(onClick)) {}

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        pressed_ = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const bool click = pressed_ && event->button() == Qt::LeftButton &&
                           rect().contains(event->position().toPoint());
        pressed_ = false;
        event->accept();
        if (click && onClick_)
            onClick_();
    }

private:
    std::function<void()> onClick_;
    bool pressed_ = false;
};

// A plain window: it closes by its OK button (or Enter, OK being the default) and by
// its close box. Escape is no cancel key here, as the window has no cancel button.
class AboutDialog : public QDialog {
public:
    explicit AboutDialog(QWidget *parent) : QDialog(parent) {}

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }

    // The window's outer size counts its frame, which is known only once the window
    // system has framed it; the client area is then sized so that the whole window
    // is 428 x 238. Once is enough.
    bool event(QEvent *event) override
    {
        const bool result = QDialog::event(event);
        const QEvent::Type type = event->type();
        if (!fitted_ && isVisible() && (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize))
            fitOuterSize();
        return result;
    }

private:
    void fitOuterSize()
    {
        const QSize frame = frameGeometry().size() - size();
        if (frame.isNull())
            return; // no frame known yet (or none at all): the client size already is the outer size
        fitted_ = true;
        resize(kOuterSize - frame);
    }

    bool fitted_ = false;
};

// What one display of the window creates, freed in the order of creation: the twelve
// labels (left column, right column, the two links), then the window, which takes
// its button with it.
struct AboutParts {
    std::unique_ptr<AboutDialog> window;
    std::vector<QLabel *> labels;

    ~AboutParts()
    {
        for (QLabel *label : labels)
            delete label;
        window.reset();
    }
};

QLabel *addLabel(AboutParts &parts, QLabel *label, int left, int top, const QString &text)
{
    parts.labels.push_back(label);
    label->move(left, top);
    label->setText(text);
    label->adjustSize(); // labels take the size of their text
    return label;
}

QLabel *addLink(AboutParts &parts, int top, const QString &text, QAction *action)
{
    auto *link = new LinkLabel(parts.window.get(), [action] {
        if (action)
            action->trigger();
    });
    link->setCursor(Qt::PointingHandCursor);
    // Its own font, not the window's: the same face, underlined.
    link->setFont(windowFont(true));
    return addLabel(parts, link, kRightColumn, top, text);
}

void buildWindow(AboutParts &parts, QWidget *mainWindow)
{
    parts.window = std::make_unique<AboutDialog>(mainWindow);
    AboutDialog &w = *parts.window;
    w.move(kWindowPos);
    w.resize(kOuterSize);
    w.setWindowTitle(QStringLiteral("Zelto PHP 2.0"));
    QPalette palette = w.palette();
    palette.setColor(QPalette::Window, colorToQColor(clBtnFace));
    palette.setColor(QPalette::WindowText, colorToQColor(clWindowText));
    w.setPalette(palette);
    w.setFont(windowFont(false));
}

void buildLabels(AboutParts &parts, QAction *webSiteAction, QAction *emailAction)
{
    QWidget *w = parts.window.get();
    const QString left[] = {QStringLiteral("Программа"),   QStringLiteral("Разработчик"), QStringLiteral("Версия"),
                            QStringLiteral("Дата выхода"), QStringLiteral("Веб-сайт"),    QStringLiteral("E-mail")};
    for (int row = 0; row < 6; ++row)
        addLabel(parts, new QLabel(w), kLeftColumn, kRowTops[row], left[row]);

    const QString right[] = {QStringLiteral("Zelto PHP"), developerName(), QStringLiteral("2.0"),
                             QStringLiteral("02.08.2003")};
    for (int row = 0; row < 4; ++row)
        addLabel(parts, new QLabel(w), kRightColumn, kRowTops[row], right[row]);

    addLink(parts, kRowTops[4], makerWebSite(), webSiteAction);
    addLink(parts, kRowTops[5], developerEmail(), emailAction);
}

void buildButton(AboutParts &parts)
{
    auto *ok = new QPushButton(parts.window->style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"),
                               parts.window.get());
    ok->setGeometry(136, 176, 145, 25);
    ok->setDefault(true);
    ok->setFocus(); // first in the tab order
    QObject::connect(ok, &QPushButton::clicked, parts.window.get(), &QDialog::accept);
}

} // namespace

void showAboutWindow(QWidget *mainWindow, QAction *webSiteAction, QAction *emailAction)
{
    AboutParts parts;
    buildWindow(parts, mainWindow);
    buildLabels(parts, webSiteAction, emailAction);
    buildButton(parts);
    parts.window->exec(); // the modal result is not used
}

} // namespace zelto
