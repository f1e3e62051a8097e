#pragma once
// What the editor offers at the caret: which names fit there (a function or class name,
// a variable after `$`, a class's static members after `Name::`, the class's own members
// after `$this->`, a class after `new `), and the call whose arguments the caret is in.
// Plain functions over the text before the caret; the editor's widget is not needed.

#include "app/assist/EngineNames.h"
#include "app/assist/TextNames.h"

#include <QByteArrayView>
#include <QString>
#include <QVector>
#include <optional>

namespace zelto {

struct CompletionQuery {
    enum Kind {
        Nothing,       // in a string or a comment, after `->` of an object not known, ...
        Names,         // functions, classes and constants
        Variables,     // after `$`
        StaticMembers, // after `Name::`, `self::` or `static::`
        ThisMembers,   // after `$this->` inside a class
        NewClass,      // after `new `
    };
    Kind kind = Nothing;
    QString prefix;      // what is typed of the name already (a variable's without its `$`)
    QString className;   // StaticMembers: the class as written ("self" and "static" too)
    int prefixStart = 0; // byte offset in the window where the typed part starts
};

// The query at byte `caret` of `window`, a piece of the text starting at a line start
// whose tokenizer state is startState (see cutIntoWords) and holding at least the
// statement the caret is in.
CompletionQuery completionQueryAt(QByteArrayView window, int caret, int startState = 0);

// The names that fit the query, their names starting with its prefix (any case), each name
// once, the text's own before the engine's of the same name. caretPosition is the caret's
// byte offset in the whole text (for the class it is in). engine may be null (not asked yet).
QVector<NameEntry> completionsFor(const CompletionQuery &query, int caretPosition, const EngineNames *engine,
                                  const TextNames &text);

struct CallAt {
    enum Kind { Function, StaticMethod, ThisMethod, Constructor };
    Kind kind = Function;
    QString name;      // the function or method called; the class for a constructor
    QString className; // StaticMethod: the class as written
    int argument = 0;  // which argument the caret is in, from 0
};

// The call whose parentheses hold the caret (the innermost), and which of its arguments
// the caret is in; nothing outside every call's parentheses or when the name before them
// is no function's (`if (`, `array(` ...).
std::optional<CallAt> callAt(QByteArrayView window, int caret, int startState = 0);

// The function or method called, with its signature; null when neither the text nor the
// engine knows it.
std::optional<NameEntry> calledEntry(const CallAt &call, int caretPosition, const EngineNames *engine,
                                     const TextNames &text);

// Where argument number `argument` lies in nameWithSignature(entry): [first, last) in
// characters; an empty span past the parameters' end when there are fewer parameters
// (the last one when it is variadic).
QPair<int, int> parameterSpan(const NameEntry &entry, int argument);

// The name under or right before the caret with what is known of it (signature, kind,
// extension, or the text's own doc comment): the text of the context help; empty when
// the caret is on no name either knows. The caret is at byte offsetInWindow of window
// (which holds the whole line it is on) and at byte offsetInText of the whole text.
QString contextHelpAt(QByteArrayView window, int offsetInWindow, int startState, int offsetInText,
                      const EngineNames *engine, const TextNames &text);

} // namespace zelto
