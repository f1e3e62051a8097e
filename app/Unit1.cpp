#include "app/Unit1.h"

#include "app/AboutWindow.h"
#include "app/OutputViewer.h"
#include "app/TextCommands.h"
#include "app/ToolbarIcons.h"
#include "components/OrlixGradPanel.h"
#include "components/OrlixHint.h"
#include "editor/SynEdit.h"
#include "editor/SynEditPrint.h"
#include "editor/SynPHPSyn.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/TextLines.h"
#include "settings/OrlixIniFile.h"
#include "settings/OuterBounds.h"
#include "settings/StoredSettings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace zelto;

// The bar above the editor: dragging it changes the editor's height, and the viewer
// above takes the rest. It can move up as far as the viewer can shrink.
class TSplitter : public QWidget {
public:
    TSplitter(QWidget *parent, QWidget *above, std::function<int()> height, std::function<void(int)> setHeight)
        : QWidget(parent), above_(above), height_(std::move(height)), setHeight_(std::move(setHeight))
    {
        setCursor(Qt::SplitVCursor);
        setFixedHeight(3);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        pressY_ = event->globalPosition().y();
        pressHeight_ = height_();
        room_ = pressHeight_ + above_->height();
        dragging_ = true;
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!dragging_)
            return;
        const int delta = static_cast<int>(event->globalPosition().y() - pressY_);
        setHeight_(std::clamp(pressHeight_ - delta, 0, std::max(0, room_)));
    }
    void mouseReleaseEvent(QMouseEvent *) override { dragging_ = false; }

private:
    QWidget *above_;
    std::function<int()> height_;
    std::function<void(int)> setHeight_;
    double pressY_ = 0;
    int pressHeight_ = 0;
    int room_ = 0;
    bool dragging_ = false;
};

namespace {
const char *const InitialText = "$_GET[\"test1\"] = \"bye bye\";\r\n"
                                "      echo $_GET[\"test1\"];\r\n"
                                "      phpinfo();\r\n"
                                "      $_GET[\"mor\"]=12;\r\n";

// Keeps the wait cursor up while a run holds the window.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

struct ButtonDesign {
    int number;
    int left;
    const char *hint;
};

const ButtonDesign Buttons[] = {
    {1, 8, "Новый"},
    {2, 32, "Открыть"},
    {3, 56, "Сохранить"},
    {4, 80, "Выполнить *скрипт"},
    {5, 104, "Выполнить *скрипт *с тегами"},
    {6, 128, "Печать"},
    {7, 152, "Отменить"},
    {8, 176, "Вернуть"},
    {9, 200, "Копировать"},
    {10, 224, "Вырезать"},
    {11, 248, "Вставить"},
    {12, 272, "Удалить"},
    {16, 296, "Заменить"},
    {17, 320, "Выделить всё"},
    {14, 344, "Пронумеровать *строки"},
    {15, 368, "О программе"},
};

struct TemplateItem {
    const char *name;
    const char *caption;
};

const TemplateItem Templates[] = {
    {"php1", "<?php ?>"},
    {"N1", "<? ?>"},
    {"scriptlanguagephpscript1", "<script language=\"php\"></script>"},
    {"N2", "<% %>"},
    {"if1", "if(){}"},
    {"ifelse1", "if(){} else{}"},
    {"ifelseifelse1", "if(){} elseif(){} else{}"},
    {"N3", "/* */"},
    {"int1", "(int)"},
    {"bool1", "(bool)"},
    {"double1", "(double)"},
    {"string1", "(string)"},
    {"array1", "(array)"},
    {"object1", "(object)"},
    {"print1", "print"},
    {"echo1", "echo"},
    {"while1", "while(){}"},
    {"dowhile1", "do{} while()"},
    {"for1", "for(){}"},
    {"foreach1", "foreach(){}"},
    {"continue1", "continue"},
    {"switchcasebreak1", "switch(){case : ; break; case : ; break; default: ;}"},
    {"declare1", "declare(){}"},
    {"require1", "require()"},
    {"requireonce1", "require_once()"},
    {"include1", "include()"},
    {"includeonce1", "include_once()"},
};

// The open dialog's filter: what it shows, then the patterns it applies. Qt takes the
// patterns from the last parentheses and, with HideNameFilterDetails, shows the rest.
const char *const OpenFilters[] = {
    "Файлы PHP (*.php; *.phtml; *.inc; *.php3) (*.phtml *.php *.php3 *.inc)",
    "Веб-страницы (*.htm; *.html; *.shtml; *.mht) (*.htm *.html *.shtml *.mht)",
};

const char *const SaveFilters[] = {
    "Файлы PHP - 4 (*.php) (*.php)",
    "Файлы PHP - 3 (*.php3) (*.php3)",
    "Файлы PHTML (*.phtml) (*.phtml)",
    "Файлы INC (*.inc) (*.inc)",
    "Веьб-страница (*.html) (*.html)",
};

QStringList filterList(const char *const *begin, const char *const *end)
{
    QStringList list;
    for (auto it = begin; it != end; ++it)
        list << QString::fromUtf8(*it);
    return list;
}

QFileDialog *makeFileDialog(QWidget *parent, QFileDialog::AcceptMode mode, const QStringList &filters)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(filters);
    dialog->selectNameFilter(filters.first());
    dialog->setDefaultSuffix(QStringLiteral("PHP"));
    if (mode == QFileDialog::AcceptSave)
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
    return dialog;
}

// Shows a file dialog modally. The dialog's name completion can leave its pop-up list
// open after the dialog has closed (seen without a window manager), which would then
// take the keys meant for the main window: close it.
bool runFileDialog(QFileDialog *dialog)
{
    const bool accepted = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    return accepted;
}

QByteArray readWholeFile(const QString &fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EFOpenError(name.toStdString(), errno);
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            throw EFOpenError(name.toStdString(), error);
        }
        if (got == 0)
            break;
        bytes.append(chunk, got);
    }
    ::close(fd);
    return bytes;
}

// Asks for one text in the class library's input box: caption, prompt, an empty edit
// field of at most 255 characters. Cancel gives an empty text.
QByteArray askText(QWidget *parent, const QString &caption, const QString &prompt)
{
    QInputDialog box(parent);
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setInputMode(QInputDialog::TextInput);
    box.setTextValue(QString());
    if (auto *edit = box.findChild<QLineEdit *>())
        edit->setMaxLength(255);
    if (box.exec() != QDialog::Accepted)
        return {};
    return box.textValue().toUtf8();
}
} // namespace

TForm1::TForm1(QWidget *parent, const QString &iniFileName) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zelto PHP 2.0"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    setAttribute(Qt::WA_AlwaysShowToolTips);

    ini = new TOrlixIniFile(this, iniFileName);
    OrlixHint1 = new TOrlixHint(this);
    OrlixHint1->SetSeparate_str('*');
    OrlixHint1->SetColor(clWhite);
    QFont hintFont(QStringLiteral("Century Gothic"));
    hintFont.setPixelSize(11);
    OrlixHint1->Font() = hintFont;
    OrlixHint1->SetFontColor(clBlue);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    OrlixGradPanel1 = new TOrlixGradPanel(central);
    OrlixGradPanel2 = new TOrlixGradPanel(central);
    column->addWidget(OrlixGradPanel1);
    column->addWidget(OrlixGradPanel2, 1);
    setCentralWidget(central);

    buildStrip();
    buildWorkArea();

    StatusBar1 = new QLabel(this);
    statusBar()->addWidget(StatusBar1, 1);
    statusBar()->setSizeGripEnabled(true);
    statusBar()->setFixedHeight(19);

    Action1 = new QAction(QStringLiteral("Action1"), this);
    Action2 = new QAction(QStringLiteral("Action2"), this);
    connect(Action1, &QAction::triggered, this, [this] { Guarded([this] { Action1Execute(); }); });
    connect(Action2, &QAction::triggered, this, [this] { Guarded([this] { Action2Execute(); }); });

    buildPopupMenu();
    buildDialogs();
    buildMenu();

    SetOuterBounds(*this, QRect(186, 149, 696, 480));

    // An error in a step of FormCreate ends it there and is shown before the window is.
    Guarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::buildStrip()
{
    TOrlixGradPanel *strip = OrlixGradPanel1;
    strip->setObjectName(QStringLiteral("OrlixGradPanel1"));
    strip->setFixedHeight(73);
    strip->SetColorBegin(clBlue);
    strip->SetColorEnd(clBlack);
    strip->SetGradDirect(gdVert);
    strip->SetUseGradient(true);
    strip->setToolTip(QStringLiteral("Все функции PHP"));

    for (const ButtonDesign &design : Buttons) {
        auto *button = new QToolButton(strip);
        button->setObjectName(QStringLiteral("SpeedButton%1").arg(design.number));
        button->setAutoRaise(true);
        button->setGeometry(design.left, 8, 23, 22);
        button->setIconSize(QSize(16, 16));
        button->setIcon(ToolbarIcon(design.number));
        button->setToolTip(QString::fromUtf8(design.hint));
        button->setFocusPolicy(Qt::NoFocus);
        SpeedButton[static_cast<std::size_t>(design.number)] = button;
    }
    connectButton(1, &TForm1::SpeedButton1Click);
    connectButton(2, &TForm1::SpeedButton2Click);
    connectButton(3, &TForm1::SpeedButton3Click);
    connectButton(4, &TForm1::SpeedButton4Click);
    connectButton(5, &TForm1::SpeedButton5Click);
    connectButton(6, &TForm1::SpeedButton6Click);
    connectButton(7, &TForm1::SpeedButton7Click);
    connectButton(8, &TForm1::SpeedButton8Click);
    connectButton(9, &TForm1::SpeedButton9Click);
    connectButton(10, &TForm1::SpeedButton10Click);
    connectButton(11, &TForm1::SpeedButton11Click);
    connectButton(12, &TForm1::SpeedButton12Click);
    connectButton(14, &TForm1::SpeedButton14Click);
    connectButton(15, &TForm1::SpeedButton15Click);
    connectButton(16, &TForm1::SpeedButton16Click);
    connectButton(17, &TForm1::SpeedButton17Click);

    struct ListDesign {
        QComboBox **list;
        const char *name;
        int left, width;
        const char *hint;
        int rows;
    };
    const ListDesign lists[] = {
        {&ComboBox1, "ComboBox1", 8, 145, "Функции PHP", 25},
        {&ComboBox2, "ComboBox2", 160, 113, "Константы PHP", 8},
        {&ComboBox3, "ComboBox3", 280, 113, "Переменные PHP", 8},
    };
    for (const ListDesign &design : lists) {
        auto *list = new QComboBox(strip);
        list->setObjectName(QString::fromLatin1(design.name));
        list->setEditable(true);
        list->setInsertPolicy(QComboBox::NoInsert);
        list->setGeometry(design.left, 40, design.width, 21);
        list->setToolTip(QString::fromUtf8(design.hint));
        list->setMaxVisibleItems(design.rows);
        connect(list, &QComboBox::activated, this,
                [this, list](int index) { Guarded([&] { ComboBoxSelect(list, index); }); });
        *design.list = list;
    }
    ComboBox1->addItem(QStringLiteral("Функции PHP"), QByteArray("Функции PHP"));
    ComboBox1->setEditText(QString());
    ComboBox1->setCurrentIndex(-1);
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, ComboBox3);

    Image1 = new QLabel(strip);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(400, 8, 281, 57);
    Image1->setScaledContents(true);
    Image1->setPixmap(StripPicture());

    Label1 = new QLabel(strip);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(488, 8, 129, 50);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setText(QStringLiteral("OrlixSoft\nRezerazev Corp."));
    QFont labelFont(QStringLiteral("Georgia"));
    labelFont.setPixelSize(21);
    Label1->setFont(labelFont);
    QPalette labelPalette = Label1->palette();
    labelPalette.setColor(QPalette::WindowText, Qt::white);
    labelPalette.setColor(QPalette::Window, ColorToQColor(clBtnFace));
    Label1->setPalette(labelPalette);
    Label1->setAutoFillBackground(true); // not transparent: the label fills its rectangle first

    strip->installEventFilter(this);
}

void TForm1::buildWorkArea()
{
    TOrlixGradPanel *area = OrlixGradPanel2;
    area->setObjectName(QStringLiteral("OrlixGradPanel2"));
    area->SetColorBegin(clBlack);
    area->SetColorEnd(clWhite);
    area->SetGradDirect(gdVert);
    area->SetUseGradient(true);

    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    Splitter2 = new QWidget(area);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setFixedHeight(3);
    Splitter2->setCursor(Qt::SplitVCursor); // nothing lies above it: dragging changes nothing

    WebBrowser1 = new TWebBrowser(area);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setMinimumHeight(0);

    SynEdit1 = new TSynEdit(area);
    SynEdit1->setObjectName(QStringLiteral("SynEdit1"));
    php = new TSynPHPSyn(SynEdit1);
    SynEdit1->SetHighlighter(php);
    SynEdit1->SetText(QByteArray(InitialText));

    Splitter1 = new TSplitter(area, WebBrowser1, [this] { return EditorHeight(); }, [this](int h) { SetEditorHeight(h); });
    Splitter1->setObjectName(QStringLiteral("Splitter1"));

    column->addWidget(Splitter2);
    column->addWidget(WebBrowser1, 1);
    column->addWidget(Splitter1);
    column->addWidget(SynEdit1);
    SetEditorHeight(150);
    setTabOrder(WebBrowser1, SynEdit1);
}

void TForm1::buildPopupMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    for (const TemplateItem &item : Templates) {
        QString caption = QString::fromUtf8(item.caption);
        // A menu takes "&" as a mnemonic mark: double it so that the caption shows whole.
        QAction *action = PopupMenu1->addAction(caption.replace(QLatin1Char('&'), QLatin1String("&&")));
        action->setObjectName(QString::fromLatin1(item.name));
        connect(action, &QAction::triggered, this, [this, action] { Guarded([&] { php1Click(action); }); });
    }
    SynEdit1->SetPopupMenu(PopupMenu1);
}

void TForm1::buildDialogs()
{
    OpenDialog1 = makeFileDialog(this, QFileDialog::AcceptOpen, filterList(std::begin(OpenFilters), std::end(OpenFilters)));
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    SaveDialog1 = makeFileDialog(this, QFileDialog::AcceptSave, filterList(std::begin(SaveFilters), std::end(SaveFilters)));
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SynEditPrint1 = new TSynEditPrint(this);
    SynEditPrint1->SetHighlighter(php);
}

QAction *TForm1::addMenuItem(QMenu *menu, const char *name, const QString &caption, const QKeySequence &key, int button)
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    item->setShortcut(key);
    item->setShortcutContext(Qt::WindowShortcut);
    if (button > 0) {
        QToolButton *target = SpeedButton[static_cast<std::size_t>(button)];
        connect(item, &QAction::triggered, target, [target] { target->click(); });
    }
    return item;
}

void TForm1::buildMenu()
{
    QMenuBar *MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    auto separator = [](QMenu *menu, const char *name) { menu->addSeparator()->setObjectName(QString::fromLatin1(name)); };

    QMenu *N4 = MainMenu1->addMenu(QStringLiteral("Файл"));
    N4->setObjectName(QStringLiteral("N4"));
    addMenuItem(N4, "N10", QStringLiteral("Новый"), QKeySequence(Qt::CTRL | Qt::Key_N), 1);
    addMenuItem(N4, "N11", QStringLiteral("Открыть"), QKeySequence(Qt::CTRL | Qt::Key_O), 2);
    addMenuItem(N4, "N12", QStringLiteral("Сохранить"), QKeySequence(Qt::Key_F2), 3);
    separator(N4, "N15");
    addMenuItem(N4, "N13", QStringLiteral("Печать"), QKeySequence(Qt::CTRL | Qt::Key_P), 6);
    separator(N4, "N16");
    QAction *N14 = addMenuItem(N4, "N14", QStringLiteral("Выход"), QKeySequence(Qt::Key_Escape), 0);
    connect(N14, &QAction::triggered, this, [this] { Guarded([this] { N14Click(); }); });

    QMenu *N5 = MainMenu1->addMenu(QStringLiteral("Правка"));
    N5->setObjectName(QStringLiteral("N5"));
    addMenuItem(N5, "N17", QStringLiteral("Отменить"), QKeySequence(Qt::CTRL | Qt::Key_Z), 7);
    addMenuItem(N5, "N18", QStringLiteral("Вернуть"), QKeySequence(Qt::CTRL | Qt::Key_Y), 8);
    separator(N5, "N19");
    addMenuItem(N5, "N20", QStringLiteral("Копировать"), QKeySequence(Qt::CTRL | Qt::Key_C), 9);
    addMenuItem(N5, "N21", QStringLiteral("Вырезать"), QKeySequence(Qt::CTRL | Qt::Key_X), 10);
    addMenuItem(N5, "N22", QStringLiteral("Вставить"), QKeySequence(Qt::CTRL | Qt::Key_V), 11);
    addMenuItem(N5, "N23", QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete), 12);
    separator(N5, "N31");
    addMenuItem(N5, "N24", QStringLiteral("Выделить всё"), QKeySequence(Qt::CTRL | Qt::Key_A), 17);
    addMenuItem(N5, "N25", QStringLiteral("Заменить"), QKeySequence(Qt::CTRL | Qt::Key_R), 16);

    QMenu *N6 = MainMenu1->addMenu(QStringLiteral("Запуск"));
    N6->setObjectName(QStringLiteral("N6"));
    addMenuItem(N6, "N29", QStringLiteral("Выполнить скрипт"), QKeySequence(Qt::Key_F9), 4);
    addMenuItem(N6, "N30", QStringLiteral("Выполнить скрипт с тегами"), QKeySequence(Qt::Key_F10), 5);

    QMenu *N7 = MainMenu1->addMenu(QStringLiteral("Формат"));
    N7->setObjectName(QStringLiteral("N7"));
    QAction *N27 = addMenuItem(N7, "N27", QStringLiteral("Настройки"), QKeySequence(Qt::Key_F3), 0);
    connect(N27, &QAction::triggered, this, [this] { Guarded([this] { N27Click(); }); });
    addMenuItem(N7, "N28", QStringLiteral("Пронумеровать строки"), QKeySequence(Qt::Key_F6), 14);

    QMenu *N8 = MainMenu1->addMenu(QStringLiteral("Справка"));
    N8->setObjectName(QStringLiteral("N8"));
    addMenuItem(N8, "N9", QStringLiteral("О программе"), QKeySequence(Qt::Key_F1), 15);

    // The menu's keys win over the editor's own bindings for the same keys.
    QList<QKeySequence> menuKeys;
    for (QAction *item : MainMenu1->findChildren<QAction *>()) {
        if (!item->shortcut().isEmpty())
            menuKeys << item->shortcut();
    }
    SynEdit1->ReleaseKeys(menuKeys);
}

QAction *TForm1::MenuItem(const QString &name) const
{
    return menuBar()->findChild<QAction *>(name);
}

void TForm1::connectButton(int number, void (TForm1::*handler)())
{
    connect(SpeedButton[static_cast<std::size_t>(number)], &QToolButton::clicked, this,
            [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
}

void TForm1::FormCreate()
{
    WebBrowser1->Navigate2(QUrl(QStringLiteral("about:blank")));
    const QByteArray text = SynEdit1->Text();
    const std::string output = kwophp.RunText(text.toStdString());
    ShowOutput(output);
    FillList(ComboBox1, QStringLiteral("functions.lst"), true);
    FillList(ComboBox2, QStringLiteral("consts.lst"), false);
    FillList(ComboBox3, QStringLiteral("vars.lst"), false);
    ReadStartupSettings(*ini, THighlightAttributes::Of(*php), *this, [this](int h) { SetEditorHeight(h); });
}

void TForm1::FillList(QComboBox *list, const QString &fileName, bool sorted)
{
    QByteArrayList lines = SplitTextLines(readWholeFile(fileName));
    if (sorted) {
        std::stable_sort(lines.begin(), lines.end(), [](const QByteArray &a, const QByteArray &b) {
            return QString::compare(QString::fromUtf8(a), QString::fromUtf8(b), Qt::CaseInsensitive) < 0;
        });
    }
    list->clear();
    for (const QByteArray &line : lines)
        list->addItem(QString::fromUtf8(line), line);
    list->setCurrentIndex(-1);
    list->setEditText(QString());
}

void TForm1::ShowOutput(const std::string &text)
{
    WebBrowser1->LoadDocument(TextToStream(text));
}

void TForm1::runSilently(const std::function<std::string()> &script)
{
    // Runs are silent: whatever fails while reading, running or showing is dropped.
    try {
        WaitCursor wait;
        ShowOutput(kwophp.RunText(script()));
    } catch (...) {
    }
}

void TForm1::SpeedButton4Click()
{
    runSilently([this] { return SynEdit1->Text().toStdString(); });
}

void TForm1::SpeedButton5Click()
{
    runSilently([this] { return RemovePhpTags(SynEdit1->Text().toStdString()); });
}

void TForm1::SpeedButton2Click()
{
    if (!runFileDialog(OpenDialog1))
        return;
    const QString path = QFileInfo(OpenDialog1->selectedFiles().first()).absoluteFilePath();
    OpenDialog1->selectFile(path);
    kwophp.SetFileName(QFile::encodeName(path).toStdString());
    std::string output;
    {
        WaitCursor wait;
        output = kwophp.RunFile();
    }
    ShowOutput(output);
    SynEdit1->LoadFromFile(path);
    StatusBar1->setText(path);
}

void TForm1::SpeedButton3Click()
{
    if (!lastSaveName_.isEmpty())
        SaveDialog1->selectFile(lastSaveName_);
    if (runFileDialog(SaveDialog1)) {
        lastSaveName_ = QFileInfo(SaveDialog1->selectedFiles().first()).absoluteFilePath();
        SynEdit1->SaveToFile(lastSaveName_);
    }
    StatusBar1->setText(lastSaveName_);
}

void TForm1::SpeedButton6Click()
{
    SynEditPrint1->Lines().clear();
    for (int i = 0; i < SynEdit1->LineCount(); ++i)
        SynEditPrint1->Lines().append(SynEdit1->Line(i));
    SynEditPrint1->Print();
}

void TForm1::SpeedButton1Click()
{
    // No shell and no arguments; the new copy inherits the working folder. Whether it
    // started is not looked at.
    QProcess::startDetached(newCopyProgram_.isEmpty() ? QCoreApplication::applicationFilePath() : newCopyProgram_, {});
}

void TForm1::N14Click()
{
    // Ends the message loop without closing the windows, so FormClose does not run.
    QCoreApplication::exit(0);
}

void TForm1::SpeedButton7Click()
{
    if (SynEdit1->CanUndo())
        SynEdit1->Undo();
}

void TForm1::SpeedButton8Click()
{
    if (SynEdit1->CanRedo())
        SynEdit1->Redo();
}

void TForm1::SpeedButton9Click()
{
    SynEdit1->CopyToClipboard();
}

void TForm1::SpeedButton10Click()
{
    SynEdit1->CutToClipboard();
}

void TForm1::SpeedButton11Click()
{
    if (SynEdit1->CanPaste())
        SynEdit1->PasteFromClipboard();
}

void TForm1::SpeedButton12Click()
{
    SynEdit1->ClearSelection();
}

void TForm1::SpeedButton17Click()
{
    SynEdit1->SelectAll();
}

void TForm1::SpeedButton16Click()
{
    const QByteArray search = askText(this, QStringLiteral("Замена"), QStringLiteral("Заменить:"));
    const QByteArray replacement = askText(this, QStringLiteral("Замена"), QStringLiteral("На:"));
    if (SynEdit1->LineCount() == 0)
        return;
    SynEdit1->SetText(ReplaceAllIgnoringCase(SynEdit1->Text(), search, replacement));
}

void TForm1::SpeedButton14Click()
{
    const int count = SynEdit1->LineCount();
    if (count == 0)
        return;
    QByteArrayList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines.append(SynEdit1->Line(i));
    // One undo step: Undo brings the unnumbered lines back and older steps stay valid.
    SynEdit1->ReplaceTextAsOneStep(NumberLines(lines).join("\r\n"));
}

void TForm1::SpeedButton15Click()
{
    ShowAboutWindow(this, Action1, Action2);
}

void TForm1::N27Click()
{
    if (Form2)
        Form2->exec();
}

void TForm1::Action1Execute()
{
    OpenMakerWebSite();
}

void TForm1::Action2Execute()
{
    WriteDeveloperEmail();
}

void TForm1::php1Click(QAction *item)
{
    QString caption = item->text();
    caption.remove(QLatin1Char('&'));
    InsertText(caption.toUtf8());
}

void TForm1::ComboBoxSelect(QComboBox *list, int index)
{
    if (index < 0)
        return;
    list->setEditText(list->itemText(index));
    InsertText(list->itemData(index).toByteArray());
}

void TForm1::InsertText(const QByteArray &text)
{
    SynEdit1->SetSelText(text);
}

QString TForm1::StatusText() const
{
    return StatusBar1->text();
}

int TForm1::EditorHeight() const
{
    // The height the editor keeps; the window's layout gives it exactly that.
    return SynEdit1->minimumHeight();
}

void TForm1::SetEditorHeight(int height)
{
    SynEdit1->setFixedHeight(std::max(0, height));
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (TryWriteCloseSettings(*ini, *this, EditorHeight()))
        event->accept();
    else
        event->ignore();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // The picture and the label are anchored left, top and right: they widen and narrow
    // with the strip, keeping their distance to its right edge.
    if (watched == OrlixGradPanel1 && event->type() == QEvent::Resize) {
        const int width = OrlixGradPanel1->width();
        constexpr int designWidth = 688;
        Image1->setGeometry(400, 8, std::max(0, 281 + width - designWidth), 57);
        Label1->setGeometry(488, 8, std::max(0, 129 + width - designWidth), 50);
    }
    return QMainWindow::eventFilter(watched, event);
}
