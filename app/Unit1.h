#pragma once
// The main window `Form1`: the toolbar strip with its buttons and reference lists, the
// viewer above the editor, the status bar, the main menu, and the commands. It wires
// widgets to logic that lives elsewhere (runner, editor, settings, text commands).

#include "bridge/kwoPHP.h"

#include <QAction>
#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <string>

class QComboBox;
class QFileDialog;
class QLabel;
class QMenu;
class QToolButton;
class TSynEdit;
class TSynEditPrint;
class TSynPHPSyn;
class TOrlixIniFile;
class TWebBrowser;
namespace zelto {
class TOrlixGradPanel;
class TOrlixHint;
} // namespace zelto

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Builds the layout with its design values, then runs FormCreate; an error there is
    // shown by the default error handler and ends FormCreate at that step. The window
    // stays hidden. iniFileName: the settings file (empty: beside the program).
    explicit TForm1(QWidget *parent = nullptr, const QString &iniFileName = QString());
    ~TForm1() override;

    // Replaces the viewer's document with the text read as HTML.
    void ShowOutput(const std::string &text);

    // The commands, one handler each (menu items click the buttons).
    void SpeedButton1Click(); // New
    void SpeedButton2Click(); // Open
    void SpeedButton3Click(); // Save
    void SpeedButton4Click(); // Run
    void SpeedButton5Click(); // Run with tags
    void SpeedButton6Click(); // Print
    void SpeedButton7Click(); // Undo
    void SpeedButton8Click(); // Redo
    void SpeedButton9Click(); // Copy
    void SpeedButton10Click(); // Cut
    void SpeedButton11Click(); // Paste
    void SpeedButton12Click(); // Delete
    void SpeedButton14Click(); // Number lines
    void SpeedButton15Click(); // About
    void SpeedButton16Click(); // Replace all
    void SpeedButton17Click(); // Select all
    void N14Click();           // Exit
    void N27Click();           // Highlight colours
    void php1Click(QAction *item);
    void ComboBoxSelect(QComboBox *list, int index);
    void Action1Execute();
    void Action2Execute();

    // The text of the status bar's one panel.
    QString StatusText() const;
    // The editor pane's height; the viewer takes the rest of the work area.
    int EditorHeight() const;
    void SetEditorHeight(int height);

    // The program New starts, with no arguments: this program's own executable unless
    // set otherwise (tests).
    void SetNewCopyProgram(const QString &program) { newCopyProgram_ = program; }

    // The highlight colours dialog (created by the program after this window).
    void SetColorsDialog(QDialog *dialog) { Form2 = dialog; }

    // Components, by their designer names (tests and the dialogs reach them).
    zelto::TOrlixGradPanel *OrlixGradPanel1 = nullptr;
    zelto::TOrlixGradPanel *OrlixGradPanel2 = nullptr;
    std::array<QToolButton *, 18> SpeedButton{}; // index = button number; 0 and 13 unused
    QComboBox *ComboBox1 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QComboBox *ComboBox3 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr;
    QWidget *Splitter2 = nullptr;
    TWebBrowser *WebBrowser1 = nullptr;
    QWidget *Splitter1 = nullptr; // the bar above the editor
    TSynEdit *SynEdit1 = nullptr;
    QLabel *StatusBar1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QFileDialog *OpenDialog1 = nullptr;
    QFileDialog *SaveDialog1 = nullptr;
    TSynEditPrint *SynEditPrint1 = nullptr;
    TSynPHPSyn *php = nullptr;
    TkwoPHP kwophp;
    TOrlixIniFile *ini = nullptr;
    zelto::TOrlixHint *OrlixHint1 = nullptr;
    QAction *Action1 = nullptr;
    QAction *Action2 = nullptr;
    QDialog *Form2 = nullptr;
    // Main menu items by name ("N10" ...).
    QAction *MenuItem(const QString &name) const;

protected:
    void closeEvent(QCloseEvent *event) override; // FormClose
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void buildStrip();
    void buildWorkArea();
    void buildMenu();
    void buildPopupMenu();
    void buildDialogs();
    void connectButton(int number, void (TForm1::*handler)());
    QAction *addMenuItem(QMenu *menu, const char *name, const QString &caption, const QKeySequence &key,
                         int button);
    void FillList(QComboBox *list, const QString &fileName, bool sorted);
    void InsertText(const QByteArray &text);
    void runSilently(const std::function<std::string()> &script);

    QString lastSaveName_;
    QString newCopyProgram_;
};
