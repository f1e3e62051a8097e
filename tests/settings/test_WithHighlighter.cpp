// The settings on the real PHP highlighter: each stored key reaches its own attribute,
// and the dialog's rows show the highlighter's design colours in row order.
#include "editor/SynPHPSyn.h"
#include "settings/StoredSettings.h"
#include "settings/Unit2.h"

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
    TOrlixIniFile ini(nullptr, folder.path("ZeltoPHP.INI"));
    TSynPHPSyn php;
    const TColor spaceBefore = php.SpaceAttri()->Foreground();
    QWidget window;
    ReadStartupSettings(ini, THighlightAttributes::Of(php), window, {});

    EXPECT_EQ(php.CommentAttri()->Foreground(), 1);
    EXPECT_EQ(php.IdentifierAttri()->Foreground(), 2);
    EXPECT_EQ(php.InvalidSymbolAttri()->Foreground(), 3);
    EXPECT_EQ(php.KeyAttri()->Foreground(), 4);
    EXPECT_EQ(php.NumberAttri()->Foreground(), 5);
    EXPECT_EQ(php.SymbolAttri()->Foreground(), 6);
    EXPECT_EQ(php.VariableAttri()->Foreground(), 7);
    EXPECT_EQ(php.StringAttri()->Foreground(), 8);
    EXPECT_EQ(php.SpaceAttri()->Foreground(), spaceBefore); // not a stored class
}

TEST(WithHighlighter, DialogRowsShowTheDesignColours)
{
    TSynPHPSyn php;
    TForm2 form(THighlightAttributes::Of(php), nullptr, settings_test::ScratchFolder().path("ZeltoPHP.INI"));
    form.show();
    const QStringList shown = {form.ColorBox1->currentText(), form.ColorBox2->currentText(),
                               form.ColorBox3->currentText(), form.ColorBox4->currentText(),
                               form.ColorBox5->currentText(), form.ColorBox6->currentText(),
                               form.ColorBox7->currentText(), form.ColorBox8->currentText()};
    EXPECT_EQ(shown, (QStringList{"clTeal", "clPurple", "clRed", "clNavy", "clMaroon", "clGray", "clWindowText",
                                  "clFuchsia"}));
}

} // namespace
