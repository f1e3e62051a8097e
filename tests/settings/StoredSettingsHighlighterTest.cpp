// The settings on the real PHP highlighter: each stored key reaches its own attribute,
// and the dialog's rows show the highlighter's design colours in row order.
#include "editor/PhpHighlighter.h"
#include "settings/StoredSettings.h"
#include "settings/ColoursDialog.h"

#include "SettingsTestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace zelto;

namespace {

TEST(WithHighlighter, EachKeyFeedsItsAttribute)
{
    settings_test::ScratchFolder folder;
    folder.write("ZeltoPHP.INI", "[ATTRIBUTES]\nComments=1\nIdentifiers=2\nInvalidSymbols=3\nKeywords=4\n"
                                 "Numbers=5\nSymbols=6\nVariables=7\nStrings=8\n");
    IniFile settingsFile(nullptr, folder.path("ZeltoPHP.INI"));
    PhpHighlighter highlighter;
    const ColourNumber spaceBefore = highlighter.SpaceAttri()->Foreground();
    QWidget window;
    ReadStartupSettings(settingsFile, HighlightAttributeSet::Of(highlighter), window, {});

    EXPECT_EQ(highlighter.CommentAttri()->Foreground(), 1);
    EXPECT_EQ(highlighter.IdentifierAttri()->Foreground(), 2);
    EXPECT_EQ(highlighter.InvalidSymbolAttri()->Foreground(), 3);
    EXPECT_EQ(highlighter.KeyAttri()->Foreground(), 4);
    EXPECT_EQ(highlighter.NumberAttri()->Foreground(), 5);
    EXPECT_EQ(highlighter.SymbolAttri()->Foreground(), 6);
    EXPECT_EQ(highlighter.VariableAttri()->Foreground(), 7);
    EXPECT_EQ(highlighter.StringAttri()->Foreground(), 8);
    EXPECT_EQ(highlighter.SpaceAttri()->Foreground(), spaceBefore); // not a stored class
}

TEST(WithHighlighter, DialogRowsShowTheDesignColours)
{
    PhpHighlighter highlighter;
    ColoursDialog form(HighlightAttributeSet::Of(highlighter), nullptr, settings_test::ScratchFolder().path("ZeltoPHP.INI"));
    form.show();
    const QStringList shown = {form.commentsBox->currentText(), form.identifiersBox->currentText(),
                               form.invalidSymbolsBox->currentText(), form.keywordsBox->currentText(),
                               form.numbersBox->currentText(), form.stringsBox->currentText(),
                               form.symbolsBox->currentText(), form.variablesBox->currentText()};
    EXPECT_EQ(shown, (QStringList{"clTeal", "clPurple", "clRed", "clNavy", "clMaroon", "clGray", "clWindowText",
                                  "clFuchsia"}));
}

} // namespace
