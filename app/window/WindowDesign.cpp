#include "app/window/WindowDesign.h"
#include "components/MultiLineHint.h"
#include "platform/Colors.h"

#include <QFont>

namespace zelto {

MultiLineHint *makeWindowHint(QObject *window)
{
    auto *hint = new MultiLineHint(window);
    hint->setSeparator('*');
    hint->setColor(clWhite);
    QFont hintFont(QStringLiteral("Century Gothic"));
    hintFont.setPixelSize(11);
    hint->font() = hintFont;
    hint->setFontColor(clBlue);
    return hint;
}

const ButtonDesign Buttons[16] = {
    {1, "NewButton", 8, "Новый"},
    {2, "OpenButton", 32, "Открыть"},
    {3, "SaveButton", 56, "Сохранить"},
    {4, "RunButton", 80, "Выполнить *скрипт"},
    {5, "RunWithTagsButton", 104, "Выполнить *скрипт *с тегами"},
    {6, "PrintButton", 128, "Печать"},
    {7, "UndoButton", 152, "Отменить"},
    {8, "RedoButton", 176, "Вернуть"},
    {9, "CopyButton", 200, "Копировать"},
    {10, "CutButton", 224, "Вырезать"},
    {11, "PasteButton", 248, "Вставить"},
    {12, "DeleteButton", 272, "Удалить"},
    {16, "ReplaceAllButton", 296, "Заменить"},
    {17, "SelectAllButton", 320, "Выделить всё"},
    {14, "NumberLinesButton", 344, "Пронумеровать *строки"},
    {15, "AboutButton", 368, "О программе"},
};

const TemplateItem Templates[27] = {
    {"PhpTagsTemplate", "<?php ?>"},
    {"ShortTagsTemplate", "<? ?>"},
    {"ScriptTagTemplate", "<script language=\"php\"></script>"},
    {"AspTagsTemplate", "<% %>"},
    {"IfTemplate", "if(){}"},
    {"IfElseTemplate", "if(){} else{}"},
    {"IfElseIfElseTemplate", "if(){} elseif(){} else{}"},
    {"CommentTemplate", "/* */"},
    {"IntCastTemplate", "(int)"},
    {"BoolCastTemplate", "(bool)"},
    {"DoubleCastTemplate", "(double)"},
    {"StringCastTemplate", "(string)"},
    {"ArrayCastTemplate", "(array)"},
    {"ObjectCastTemplate", "(object)"},
    {"PrintTemplate", "print"},
    {"EchoTemplate", "echo"},
    {"WhileTemplate", "while(){}"},
    {"DoWhileTemplate", "do{} while()"},
    {"ForTemplate", "for(){}"},
    {"ForeachTemplate", "foreach(){}"},
    {"ContinueTemplate", "continue"},
    {"SwitchTemplate", "switch(){case : ; break; case : ; break; default: ;}"},
    {"DeclareTemplate", "declare(){}"},
    {"RequireTemplate", "require()"},
    {"RequireOnceTemplate", "require_once()"},
    {"IncludeTemplate", "include()"},
    {"IncludeOnceTemplate", "include_once()"},
};

} // namespace zelto
