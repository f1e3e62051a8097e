#include "bridge/ScriptRunner.h"

#include "bridge/BridgeLibrary.h"

namespace zelto {

namespace {
bool isAsciiLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool namesMatch(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x == y)
            continue;
        if (!isAsciiLetter(x) || !isAsciiLetter(y) || (x | 0x20) != (y | 0x20))
            return false;
    }
    return true;
}

bool endsPiece(char c)
{
    return c == ';' || c == '\r' || c == '\n';
}
} // namespace

ScriptVariable &ScriptVariables::AddVariable()
{
    return items_.emplace_back();
}

int ScriptVariables::FindVariable(std::string_view name) const
{
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (namesMatch(items_[i].Name, name))
            return static_cast<int>(i);
    }
    return -1;
}

std::string ScriptVariables::BuildVariablesText() const
{
    std::string text;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i > 0)
            text += '&';
        text += items_[i].Name;
        text += '=';
        text += items_[i].Value;
    }
    return text;
}

std::deque<std::string> SplitVariablesText(std::string_view text)
{
    if (!text.empty() && text.back() == ';')
        text.remove_suffix(1);

    std::deque<std::string> pieces;
    std::size_t pos = 0;
    const std::size_t size = text.size();
    while (pos < size) {
        while (pos < size && (text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
        const std::size_t start = pos;
        char quote = 0;
        // UTF-8 continuation bytes never equal a separator or a quote, so a byte scan
        // never splits a character.
        for (; pos < size; ++pos) {
            const char c = text[pos];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (endsPiece(c)) {
                break;
            }
        }
        if (pos > start)
            pieces.emplace_back(text.substr(start, pos - start));
        if (pos < size)
            ++pos; // the separator
    }
    return pieces;
}

void ScriptVariables::MergeVariablesText(std::string_view text)
{
    for (const std::string &piece : SplitVariablesText(text)) {
        const std::size_t equals = piece.find('=');
        if (equals == std::string::npos)
            continue; // not a name=value entry: nothing to set
        const std::string_view name(piece.data(), equals);
        const std::string_view value(piece.data() + equals + 1, piece.size() - equals - 1);
        const int found = FindVariable(name);
        if (found >= 0) {
            VariableAt(found).Value.assign(value);
        } else {
            ScriptVariable &added = AddVariable();
            added.Name.assign(name);
            added.Value.assign(value);
        }
    }
}

void ScriptVariables::Assign(const ScriptVariables &source)
{
    if (&source == this)
        return;
    items_.clear();
    for (const ScriptVariable &v : source.items_)
        items_.push_back(v);
}

template <class Execute>
std::string ScriptRunner::run(Execute execute)
{
    if (!IsBridgeLoaded())
        return {};
    try {
        const std::string variablesText = variables_.BuildVariablesText();
        RegisterVariablesEntry()(variablesText.c_str());
        lastOutput_ = execute();
        const char *readBack = GetArrayEntry()();
        variables_.MergeVariablesText(readBack ? std::string_view(readBack) : std::string_view());
        return lastOutput_;
    } catch (...) {
        // A run is silent towards its caller: whatever failed, the output is empty, and
        // what the steps before the failure did stays done.
        return {};
    }
}

std::string ScriptRunner::RunFile()
{
    return run([this] { return ExecuteScriptFile(fileName_, lastResultCode_); });
}

std::string ScriptRunner::RunText(const std::string &text)
{
    return run([this, &text] { return ExecuteScriptText(text, lastResultCode_); });
}

} // namespace zelto
