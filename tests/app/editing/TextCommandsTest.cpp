// Run with tags, Replace all and Number lines on text.
#include "app/editing/TextCommands.h"

#include <gtest/gtest.h>

using namespace zelto;

TEST(RemovePhpTags, RemovesEachTagInOnePass)
{
    // Opening tags go before closing ones: a?<?php>b first becomes a?>b, then ab. The <?php that
    // forms when the inner one leaves <?<?phpphp stays. Only lowercase php matches, and the
    // explicit lengths keep the NUL bytes in the strings.
    const std::pair<std::string, std::string> cases[] = {
        {"<?php echo 1; ?>\r\n", " echo 1; \r\n"},
        {"<?PHP echo 1; ?>", "<?PHP echo 1; "},
        {"<? echo 1; ?>", "<? echo 1; "},
        {"a?<?php>b", "ab"},
        {"<?<?phpphp", "<?php"},
        {"echo '<?php';", "echo '';"},
        {"no tags", "no tags"},
        {"<?php<?php?>?>x?>", "x"},
        {std::string("a\0<?php\0b", 9), std::string("a\0\0b", 4)},
        {"", ""},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(removePhpTags(text), expected) << text;
}

TEST(ReplaceAllIgnoringCase, ReplacesLeftToRightWithoutRescanning)
{
    struct Case {
        QByteArray text, search, replacement, expected;
    };
    // The search resumes after each match, so aa in aaa leaves the last a over. Case folding
    // reaches Cyrillic and accented UTF-8 letters, bytes that are no valid UTF-8 come through
    // unchanged unless matched, and an empty search changes nothing.
    const Case cases[] = {
        {"aaa", "aa", "b", "ba"},
        {"a-a", "a", "aa", "aa-aa"},
        {"echo Echo ECHO", "ECHO", "print", "print print print"},
        {"Привет привет ПРИВЕТ", "пРиВеТ", "ok", "ok ok ok"},
        {"x1x2", "x", "", "12"},
        {"abc", "", "z", "abc"},
        {"\xff\xfe a \xff", "\xff", "#", "#\xfe a #"},
        {"A\xc3\xa9 \xc3\x89", "\xc3\xa9", "e", "Ae e"},
        {"line1\r\nline2", "LINE", "L", "L1\r\nL2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(replaceAllIgnoringCase(c.text, c.search, c.replacement), c.expected) << c.text.toStdString();
}

TEST(numberedLines, PrefixesEachLineWithItsIndexFromZero)
{
    const QByteArrayList once = numberedLines({"a", "", "b"});
    EXPECT_EQ(once, (QByteArrayList{"0   a", "1   ", "2   b"}));
    // Numbers already there count as text, so a second call adds another prefix.
    EXPECT_EQ(numberedLines(once).first(), "0   0   a");
    EXPECT_TRUE(numberedLines({}).isEmpty());
}
