#include "bridge/ScriptRunner.h"

#include "bridge/AsciiText.h"
#include "bridge/BridgeLibrary.h"

#include <unordered_map>

namespace zelto {

namespace {
// The name with ASCII letters in lower case: two names match exactly when their
// folded forms are equal (equalIgnoringAsciiCase).
std::string foldedName(std::string_view name)
{
    std::string folded(name);
    for (char &c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c | 0x20);
    }
    return folded;
}

bool endsPiece(char c)
{
    return c == ';' || c == '\r' || c == '\n';
}
} // namespace

ScriptVariable &ScriptVariables::addVariable()
{
    return items_.emplace_back();
}

int ScriptVariables::findVariable(std::string_view name) const
{
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (equalIgnoringAsciiCase(items_[i].name, name))
            return static_cast<int>(i);
    }
    return -1;
}

std::string ScriptVariables::buildVariablesText() const
{
    std::string text;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i > 0)
            text += '&';
        text += items_[i].name;
        text += '=';
        text += items_[i].value;
    }
    return text;
}

std::deque<std::string> splitVariablesText(std::string_view text)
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

void ScriptVariables::mergeVariablesText(std::string_view text)
{
    const std::deque<std::string> pieces = splitVariablesText(text);
    if (pieces.empty())
        return;
    // Names are looked up through an index of their folded forms, made anew for each
    // merge (callers may rename variables in between): a search from the start for
    // each entry made a merge of many entries quadratic. The first variable of each
    // folded name is the one found, as findVariable finds it.
    std::unordered_map<std::string, std::size_t> index;
    index.reserve(items_.size() + pieces.size());
    for (std::size_t i = 0; i < items_.size(); ++i)
        index.try_emplace(foldedName(items_[i].name), i);
    for (const std::string &piece : pieces) {
        const std::size_t equals = piece.find('=');
        if (equals == std::string::npos)
            continue; // not a name=value entry: nothing to set
        const std::string_view name(piece.data(), equals);
        const std::string_view value(piece.data() + equals + 1, piece.size() - equals - 1);
        const auto [at, added] = index.try_emplace(foldedName(name), items_.size());
        if (!added) {
            items_[at->second].value.assign(value);
        } else {
            ScriptVariable &variable = addVariable();
            variable.name.assign(name);
            variable.value.assign(value);
        }
    }
}

void ScriptVariables::assign(const ScriptVariables &source)
{
    if (&source == this)
        return;
    items_.clear();
    for (const ScriptVariable &v : source.items_)
        items_.push_back(v);
}

template <class Execute>
const std::string &ScriptRunner::run(Execute execute, bool carriesVariables)
{
    static const std::string nothing;
    lastDiagnostics_.clear();
    lastResponse_ = RunResponse();
    RunRequest request = std::move(nextRequest_);
    nextRequest_ = RunRequest();
    if (carriesVariables)
        request.cookie = cookie_;
    lastRequestRefused_ = false;
    if (!isBridgeLoaded())
        return nothing;
    try {
        const std::string variablesText = carriesVariables ? variables_.buildVariablesText() : std::string();
        registerVariablesEntry()(variablesText.c_str());
        bool sinkTaken = false;
        if (!request.isPlain()) {
            sinkTaken = setNextRunRequest(request);
            if (!sinkTaken) {
                request.cookie.clear();
                lastRequestRefused_ = !request.isPlain();
            }
        }
        execute();
        // The bytes move from the bridge's buffer: a large page is not copied here.
        lastOutput_ = takeOutputBuffer();
        if (request.sink && !sinkTaken) {
            // A library without the extension: the sink gets the whole output at the end.
            request.sink->responseStarted(0, std::string());
            if (!lastOutput_.empty())
                request.sink->outputArrived(lastOutput_.data(), lastOutput_.size());
            if (!request.keepOutput)
                lastOutput_.clear();
        }
        try {
            lastDiagnostics_ = lastRunDiagnostics();
        } catch (...) {
            // Diagnostics are extra: the run stands without them.
            lastDiagnostics_.clear();
        }
        lastResponse_ = lastRunResponse();
        if (carriesVariables) {
            const char *readBack = getArrayEntry()();
            variables_.mergeVariablesText(readBack ? std::string_view(readBack) : std::string_view());
        }
        return lastOutput_;
    } catch (...) {
        lastDiagnostics_.clear();
        // A run is silent towards its caller: whatever failed, the output is empty, and
        // what the steps before the failure did stays done.
        lastResponse_ = RunResponse();
        return nothing;
    }
}

const std::string &ScriptRunner::runFile()
{
    // The entry's output stays in the bridge's buffer, whence run() moves it.
    return run([this] { executeScriptFile(fileName_, lastResultCode_); });
}

const std::string &ScriptRunner::runText(const std::string &text)
{
    return run([this, &text] { executeScriptText(text, lastResultCode_); });
}

const std::string &ScriptRunner::runPageFile(const std::string &path, const RunRequest &request)
{
    nextRequest_ = request;
    return run([this, &path] { executeScriptFile(path, lastResultCode_); }, false);
}

const std::string &ScriptRunner::runPageText(const std::string &text, const RunRequest &request)
{
    nextRequest_ = request;
    return run([this, &text] { executeScriptText(text, lastResultCode_); }, false);
}

} // namespace zelto
