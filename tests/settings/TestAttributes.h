#pragma once
// The highlighter's eight token attributes as the settings see them, with the colours
// the highlighter is created with, offering the lexer's accessors.

#include "editor/HighlightAttribute.h"
#include "platform/Colors.h"

#include <vector>

namespace settings_test {

using namespace zelto;

// The eight token attributes with the colours the highlighter is created with.
struct DesignAttributes {
    // mutable: the lexer hands out its attributes from const accessors.
    mutable HighlightAttribute comment{"Comment", clTeal, false, true};
    mutable HighlightAttribute identifier{"Identifier", clPurple, false, false};
    mutable HighlightAttribute invalidSymbol{"InvalidSymbol", clRed, false, false};
    mutable HighlightAttribute key{"Key", clNavy, true, false};
    mutable HighlightAttribute number{"Number", clMaroon, false, false};
    mutable HighlightAttribute string{"String", clGray, false, false};
    mutable HighlightAttribute symbol{"Symbol", clWindowText, false, false};
    mutable HighlightAttribute variable{"Variable", clFuchsia, false, false};

    // The lexer's accessors, so that HighlightAttributeSet::Of is used as with the real one.
    HighlightAttribute *commentAttribute() const { return &comment; }
    HighlightAttribute *identifierAttribute() const { return &identifier; }
    HighlightAttribute *invalidSymbolAttribute() const { return &invalidSymbol; }
    HighlightAttribute *keyAttribute() const { return &key; }
    HighlightAttribute *numberAttribute() const { return &number; }
    HighlightAttribute *stringAttribute() const { return &string; }
    HighlightAttribute *symbolAttribute() const { return &symbol; }
    HighlightAttribute *variableAttribute() const { return &variable; }

    std::vector<ColourNumber> colors() const
    {
        return {comment.foreground(), identifier.foreground(), invalidSymbol.foreground(), key.foreground(),
                number.foreground(),  string.foreground(),     symbol.foreground(),        variable.foreground()};
    }
};

// CommentAttri ... VariableAttri in the order of HighlightAttributeSet.
inline const std::vector<ColourNumber> designColors = {clTeal,   clPurple, clRed,        clNavy,
                                                       clMaroon, clGray,   clWindowText, clFuchsia};
} // namespace settings_test
