#pragma once
// The text transformations behind Run with tags, Replace all and Number lines: pure
// functions on 8-bit text, testable without a window.

#include <QByteArray>
#include <QByteArrayList>
#include <string>

namespace zelto {

// Every "<?php", then every "?>", removed, each in one left-to-right pass that never
// rescans what a removal joined (case exact).
std::string removePhpTags(std::string text);

// Every occurrence of search in text replaced by replacement, left to right, resuming
// after each match, without regard to case: both are decoded as UTF-8 and compared by
// Unicode upper case (Cyrillic included); bytes that are not UTF-8 compare as
// themselves. The replacement is never searched again. An empty search matches nothing.
QByteArray replaceAllIgnoringCase(const QByteArray &text, const QByteArray &search, const QByteArray &replacement);

// Line i becomes the decimal number i, three spaces and the old line, from 0.
QByteArrayList numberedLines(const QByteArrayList &lines);

} // namespace zelto
