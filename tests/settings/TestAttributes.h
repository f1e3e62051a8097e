#pragma once
// The highlighter's eight token attributes as the settings see them, with the colours
// the highlighter is created with, offering the lexer's accessors.

#include "editor/SynHighlighterAttributes.h"
#include "platform/Colors.h"

#include <vector>

namespace settings_test {

using namespace zelto;

// The eight token attributes with the colours the highlighter is created with.
struct DesignAttributes {
    // mutable: the lexer hands out its attributes from const accessors.
    mutable TSynHighlighterAttributes comment{"Comment", clTeal, false, true};
    mutable TSynHighlighterAttributes identifier{"Identifier", clPurple, false, false};
    mutable TSynHighlighterAttributes invalidSymbol{"InvalidSymbol", clRed, false, false};
    mutable TSynHighlighterAttributes key{"Key", clNavy, true, false};
    mutable TSynHighlighterAttributes number{"Number", clMaroon, false, false};
    mutable TSynHighlighterAttributes string{"String", clGray, false, false};
    mutable TSynHighlighterAttributes symbol{"Symbol", clWindowText, false, false};
    mutable TSynHighlighterAttributes variable{"Variable", clFuchsia, false, false};

    // The lexer's accessors, so that THighlightAttributes::Of is used as with the real one.
    TSynHighlighterAttributes *CommentAttri() const { return &comment; }
    TSynHighlighterAttributes *IdentifierAttri() const { return &identifier; }
    TSynHighlighterAttributes *InvalidSymbolAttri() const { return &invalidSymbol; }
    TSynHighlighterAttributes *KeyAttri() const { return &key; }
    TSynHighlighterAttributes *NumberAttri() const { return &number; }
    TSynHighlighterAttributes *StringAttri() const { return &string; }
    TSynHighlighterAttributes *SymbolAttri() const { return &symbol; }
    TSynHighlighterAttributes *VariableAttri() const { return &variable; }

    std::vector<TColor> colors() const
    {
        return {comment.Foreground(), identifier.Foreground(), invalidSymbol.Foreground(), key.Foreground(),
                number.Foreground(),  string.Foreground(),     symbol.Foreground(),        variable.Foreground()};
    }
};

// CommentAttri ... VariableAttri in the order of THighlightAttributes.
inline const std::vector<TColor> designColors = {clTeal, clPurple, clRed, clNavy, clMaroon, clGray, clWindowText, clFuchsia};
} // namespace settings_test
