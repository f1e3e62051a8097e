// The two variables texts of the C entries RegisterVariables and GetArray, on the library's side.
//
// In:  name=value pairs joined by "&" (RegisterVariables).
// Out: name=value entries each ended by ";" (GetArray), read back by the
//      runner's merge, which splits at ";", CR and LF outside quoted stretches
//      and keeps the quotes in the value.
// A value that would not survive that merge, or the "&" split on the way back
// in, is written as a run of quoted segments (see wrapValue); parseVariablesText unwraps it, so
// values travel through any number of runs unchanged.
#ifndef ZELTOPHP_COMMON_VARIABLES_TEXT_H
#define ZELTOPHP_COMMON_VARIABLES_TEXT_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zeltophp {

using Pair = std::pair<std::string, std::string>;

// Splits `text` into pairs: pieces end at "&" (outside a value wrapped by
// wrapValue), each piece is split at its first "=" (none: the whole piece is
// the name, the value is empty); empty pieces are dropped; nothing is decoded.
// A value is unwrapped only when it is wholly a run of quoted segments;
// otherwise it is taken as it stands, up to the next "&".
std::vector<Pair> parseVariablesText(std::string_view text);

// True when `value` must be wrapped to survive the merge and the "&" split:
// it holds ";", "&", CR, LF or a quote.
bool valueNeedsWrap(std::string_view value);

// Wraps `value` in single quotes; in double quotes when it holds a single
// quote; when it holds both kinds, as consecutive segments: single-quoted
// stretches without "'" and double-quoted stretches of "'".
std::string wrapValue(std::string_view value);

// True when an entry of this name and value can travel in the read-back text
// without turning into another entry: no zero byte anywhere, and a name
// without "=", ";", "&", quotes, CR or LF.
bool entryCanTravel(std::string_view name, std::string_view value);

// The read-back text: "name=value;" per travelling entry, in order, values
// wrapped where valueNeedsWrap says so.
std::string formatReadBack(const std::vector<Pair>& entries);

}  // namespace zeltophp

#endif
