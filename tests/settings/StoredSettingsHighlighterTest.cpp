// The settings on the real PHP highlighter: each stored key reaches its own attribute,
// and the dialog's rows show the highlighter's design colours in row order.
#include "editor/PhpHighlighter.h"
#include "settings/ColoursDialog.h"
#include "settings/StoredSettings.h"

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
    const ColourNumber spaceBefore = highlighter.spaceAttribute()->foreground();
    QWidget window;
    readStartupSettings(settingsFile, HighlightAttributeSet::of(highlighter), window, {});

    EXPECT_EQ(highlighter.commentAttribute()->foreground(), 1);
    EXPECT_EQ(highlighter.identifierAttribute()->foreground(), 2);
    EXPECT_EQ(highlighter.invalidSymbolAttribute()->foreground(), 3);
    EXPECT_EQ(highlighter.keyAttribute()->foreground(), 4);
    EXPECT_EQ(highlighter.numberAttribute()->foreground(), 5);
    EXPECT_EQ(highlighter.symbolAttribute()->foreground(), 6);
    EXPECT_EQ(highlighter.variableAttribute()->foreground(), 7);
    EXPECT_EQ(highlighter.stringAttribute()->foreground(), 8);
    EXPECT_EQ(highlighter.spaceAttribute()->foreground(), spaceBefore); // not a stored class
}

TEST(WithHighlighter, DialogRowsShowTheDesignColours)
{
    PhpHighlighter highlighter;
    ColoursDialog form(HighlightAttributeSet::of(highlighter), nullptr,
                       settings_test::ScratchFolder().path("ZeltoPHP.INI"));
    form.show();
    const QStringList shown = {form.commentsBox->currentText(),       form.identifiersBox->currentText(),
                               form.invalidSymbolsBox->currentText(), form.keywordsBox->currentText(),
                               form.numbersBox->currentText(),        form.stringsBox->currentText(),
                               form.symbolsBox->currentText(),        form.variablesBox->currentText()};
    EXPECT_EQ(shown, (QStringList{"clTeal", "clPurple", "clRed", "clNavy", "clMaroon", "clGray", "clWindowText",
                                  "clFuchsia"}));
}

} // namespace
