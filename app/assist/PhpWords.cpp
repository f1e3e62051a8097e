/*
 * Cuts PHP text into words by walking the token classes the highlighter assigns to its bytes. A
 * word usually covers a run of one class, but names, variables and punctuation are bounded by the
 * bytes themselves, because there the class run is too long or too short. The words come out in
 * text order, do not overlap, and hold offsets into the text rather than copies, so they are of
 * use only together with that same text.
 */
#include "app/assist/PhpWords.h"

#include "editor/PhpTokenizer.h"

namespace zelto {

namespace {

// Bytes from 0x80 up count, as PHP allows them in names, which keeps a UTF-8 name whole. The cast
// matters where char is signed and such bytes would compare as negative.
bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '\\' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The punctuation marks read as one word, longest first.
int symbolLength(QByteArrayView text, int at)
{
    for (QByteArrayView mark :
         {QByteArrayView("?->"), QByteArrayView("::"), QByteArrayView("->"), QByteArrayView("=>")}) {
        if (text.sliced(at).startsWith(mark))
            return static_cast<int>(mark.size());
    }
    return 1;
}

} // namespace

QVector<PhpWord> cutIntoWords(QByteArrayView text, int startState)
{
    const int size = static_cast<int>(text.size());
    PhpLabelTable labels;
    // One class byte for each byte of text, so the same offset indexes both.
    const QByteArray classes = PhpTokenizer(labels).styleText(text, startState);
    QVector<PhpWord> words;
    int at = 0;
    while (at < size) {
        const auto cls = static_cast<PhpTokenClass>(classes.at(at));
        int end = at + 1;
        auto sameClassRun = [&] {
            while (end < size && static_cast<PhpTokenClass>(classes.at(end)) == cls)
                ++end;
        };
        switch (cls) {
        case PhpTokenClass::Space:
        // Makes no word and moves on one byte; the continue belongs to the while loop, not the
        // switch.
        case PhpTokenClass::InvalidSymbol: at = end; continue;
        case PhpTokenClass::Comment:
            sameClassRun();
            words.append({PhpWord::Comment, at, end});
            break;
        case PhpTokenClass::String:
            sameClassRun();
            words.append({PhpWord::String, at, end});
            break;
        case PhpTokenClass::Number:
            sameClassRun();
            words.append({PhpWord::Number, at, end});
            break;
        // In "$a$b" the first word stops at the second "$", giving offsets 0 to 2 and 2 to 4.
        case PhpTokenClass::Variable:
            // "$a$b" is two variables; the class run alone would join them.
            while (end < size && static_cast<PhpTokenClass>(classes.at(end)) == cls && text.at(end) != '$')
                ++end;
            words.append({PhpWord::Variable, at, end});
            break;
        case PhpTokenClass::Identifier:
        case PhpTokenClass::Key:
            if (!isNameByte(text.at(at))) {
                // The tags "<?php", "<?=" and "?>" are keys of their own.
                sameClassRun();
                words.append({PhpWord::Symbol, at, end});
                break;
            }
            // Grown by bytes, not by class, so a qualified name such as "Foo\Bar" stays one word
            // even where its parts are classed differently.
            while (end < size && isNameByte(text.at(end)))
                ++end;
            words.append({PhpWord::Name, at, end});
            break;
        case PhpTokenClass::Symbol:
            // end is at + 1 here, so this looks at the byte after the backslash; a backslash with
            // no name behind it falls through to a one-byte symbol.
            if (text.at(at) == '\\' && end < size && isNameByte(text.at(end))) {
                // A name from the global namespace, "\strlen".
                while (end < size && isNameByte(text.at(end)))
                    ++end;
                words.append({PhpWord::Name, at, end});
                break;
            }
            end = at + symbolLength(text, at);
            words.append({PhpWord::Symbol, at, end});
            break;
        }
        // Each case leaves end beyond at, which is what makes the loop finish.
        at = end;
    }
    return words;
}

} // namespace zelto
