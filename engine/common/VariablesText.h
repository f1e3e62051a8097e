// The two variables texts of the C entries RegisterVariables and GetArray, on the library's side.
//
// In:  name=value pairs joined by "&" (RegisterVariables).
// Out: name=value entries each ended by ";" (GetArray), read back by the
//      runner's merge, which splits at ";", CR and LF outside quoted stretches
//      and keeps the quotes in the value.
// A value that would not survive that merge, or the "&" split on the way back
// in, is written as a run of quoted segments (see wrapValue); the reader unwraps it, so
// values travel through any number of runs unchanged.
// Both texts travel whole: the run child reads the pairs straight out of the text
// (VariablesReader) and writes the read-back text entry by entry (appendReadBack),
// so that no table of copied names and values is made on either side.
#ifndef ZELTOPHP_COMMON_VARIABLES_TEXT_H
#define ZELTOPHP_COMMON_VARIABLES_TEXT_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zeltophp {

using Pair = std::pair<std::string, std::string>;

// Reads the pairs of a RegisterVariables text one by one, without copying them:
// pieces end at "&" (outside a value wrapped by wrapValue), each piece is split at
// its first "=" (none: the whole piece is the name, the value is empty); empty pieces
// are dropped; nothing is decoded. A value is unwrapped only when it is wholly a run
// of quoted segments; otherwise it is taken as it stands, up to the next "&".
class VariablesReader {
 public:
  explicit VariablesReader(std::string_view text) : text_(text) {}
  // The next pair; false after the last. The views point into the text, or, for a
  // value unwrapped from more than one quoted segment, into the reader's own buffer;
  // they stay valid until the next call.
  bool next(std::string_view& name, std::string_view& value);

 private:
  bool readWrapped(size_t& at, std::string_view& value);

  std::string_view text_;
  size_t at_ = 0;
  std::string joined_;  // a value of several quoted segments, joined
};

// All the pairs of `text`, as VariablesReader reads them.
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

// Appends "name=value;" to the read-back text `out` when the entry can travel (else
// nothing), the value wrapped where valueNeedsWrap says so.
void appendReadBack(std::string& out, std::string_view name, std::string_view value);

// The read-back text of the entries, in order, as appendReadBack writes each.
std::string formatReadBack(const std::vector<Pair>& entries);

// The read-back text of a run whose $_GET held just the pairs of the variables text
// `sent`, each once, in its order: what a run that left them as they came reads back.
std::string readBackOfSent(std::string_view sent);

}  // namespace zeltophp

#endif
