#include "bridge/ScriptRunner.h"

#include "bridge/AsciiText.h"
#include "bridge/BridgeLibrary.h"

#include "UrlEncoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace zelto {

namespace {
bool endsPiece(char c)
{
    return c == ';' || c == '\r' || c == '\n';
}

// Calls each(piece) for each piece of a read-back text, a view into the text: pieces
// end at ";", CR or LF outside a quoted stretch; empty ones are skipped, and so is a
// last ";".
template <class Each>
void forEachPiece(std::string_view text, Each each)
{
    if (!text.empty() && text.back() == ';')
        text.remove_suffix(1);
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
            each(text.substr(start, pos - start));
        if (pos < size)
            ++pos; // the separator
    }
}

// A hash of the name with ASCII letters in lower case: names that match
// (equalIgnoringAsciiCase) hash alike. FNV-1a.
std::uint32_t foldedHash(std::string_view name)
{
    std::uint32_t h = 2166136261u;
    for (char c : name) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 'A' && b <= 'Z')
            b |= 0x20;
        h = (h ^ b) * 16777619u;
    }
    // FNV-1a's low bits, which pick the slot, mix poorly for names that differ in a
    // digit or two ("name1", "name2"): a finaliser spreads the high bits into them.
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

// The variables by name for one merge: open addressing over their positions, sized
// once for the variables and the entries the text can hold at most (a table of twice
// as many slots), so that a merge allocates it once and never rehashes. The first
// variable of each name is the one found, as findVariable finds it.
// A large merge waits on memory, not on work: each name's slot is somewhere in a table
// of megabytes. So the hash of a name is taken a little ahead (hashOf), its slot asked
// of memory then (expect), and looked at once the names between have had theirs.
class NameIndex {
public:
    explicit NameIndex(std::size_t most)
    {
        std::size_t slots = 16;
        while (slots < 2 * most)
            slots *= 2;
        slots_.assign(slots, 0);
        mask_ = slots - 1;
    }
    // Tells memory the slot of a name of hash `hash` will soon be looked at.
    void expect(std::uint32_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }
    // The position of the variable named `name` (whose foldedHash is `hash`) among
    // `items`, or, when there is none, `position` noted as that name's and returned.
    template <class Items>
    std::size_t findOrAdd(const Items &items, std::string_view name, std::uint32_t hash, std::size_t position)
    {
        for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
            std::uint32_t &slot = slots_[at];
            if (slot == 0) {
                slot = static_cast<std::uint32_t>(position + 1);
                return position;
            }
            if (equalIgnoringAsciiCase(items[slot - 1].name, name))
                return slot - 1;
        }
    }

private:
    // Each a variable's position from 1; 0: empty. Half the size a stored hash beside
    // it would take: the table is what a large merge waits for memory to give.
    std::vector<std::uint32_t> slots_;
    std::size_t mask_ = 0;
};

// How many names ahead of the one looked up the slot is asked of memory: enough to
// have that many slots on their way at once.
constexpr std::size_t LookAhead = 16;

// One name=value piece of a read-back text waiting for its lookup.
struct PendingEntry {
    std::string_view name;
    std::string_view value;
    std::uint32_t hash = 0;
};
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
    // Sized first: one allocation for a text of any number of variables.
    std::size_t size = items_.empty() ? 0 : items_.size() * 2 - 1;
    for (const ScriptVariable &v : items_)
        size += v.name.size() + v.value.size();
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i > 0)
            text += '&';
        text += items_[i].name;
        text += '=';
        text += items_[i].value;
    }
    return text;
}

std::size_t ScriptVariables::queryTextSize() const
{
    std::size_t size = items_.empty() ? 0 : items_.size() * 2 - 1;
    for (const ScriptVariable &v : items_)
        size += zeltophp::urlEncodedSize(v.name) + zeltophp::urlEncodedSize(v.value);
    return size;
}

char *ScriptVariables::writeQueryText(char *out) const
{
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i > 0)
            *out++ = '&';
        out = zeltophp::writeUrlEncoded(out, items_[i].name);
        *out++ = '=';
        out = zeltophp::writeUrlEncoded(out, items_[i].value);
    }
    return out;
}

std::deque<std::string> splitVariablesText(std::string_view text)
{
    std::deque<std::string> pieces;
    forEachPiece(text, [&pieces](std::string_view piece) { pieces.emplace_back(piece); });
    return pieces;
}

void ScriptVariables::mergeVariablesText(std::string_view text)
{
    if (text.empty())
        return;
    // One pass over the text: each piece, a view into it, is looked up and set in the
    // order found. The index is made anew for each merge (callers may rename variables
    // in between), once, for at most as many entries as the text has separators.
    std::size_t most = items_.size() + 1;
    for (const char c : text)
        most += static_cast<std::size_t>(endsPiece(c));
    NameIndex index(most);
    {
        std::vector<std::uint32_t> hashes(items_.size());
        for (std::size_t i = 0; i < items_.size(); ++i)
            hashes[i] = foldedHash(items_[i].name);
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (i + LookAhead < items_.size())
                index.expect(hashes[i + LookAhead]);
            index.findOrAdd(items_, items_[i].name, hashes[i], i);
        }
    }
    const auto set = [this, &index](const PendingEntry &entry) {
        const std::size_t at = index.findOrAdd(items_, entry.name, entry.hash, items_.size());
        if (at < items_.size()) {
            items_[at].value.assign(entry.value);
        } else {
            ScriptVariable &variable = addVariable();
            variable.name.assign(entry.name);
            variable.value.assign(entry.value);
        }
    };
    // The pieces wait in a ring of LookAhead while their slots come from memory.
    std::array<PendingEntry, LookAhead> pending;
    std::size_t taken = 0;
    forEachPiece(text, [&](std::string_view piece) {
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos)
            return; // not a name=value entry: nothing to set
        PendingEntry &entry = pending[taken % LookAhead];
        if (taken >= LookAhead)
            set(entry);
        entry.name = piece.substr(0, equals);
        entry.value = piece.substr(equals + 1);
        entry.hash = foldedHash(entry.name);
        index.expect(entry.hash);
        ++taken;
    });
    for (std::size_t i = taken > LookAhead ? taken - LookAhead : 0; i < taken; ++i)
        set(pending[i % LookAhead]);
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
const std::string &ScriptRunner::run(Execute execute, RunRequest request, bool carriesVariables)
{
    static const std::string nothing;
    lastDiagnostics_.clear();
    lastResponse_ = RunResponse();
    lastRequestRefused_ = false;
    if (!isBridgeLoaded())
        return nothing;
    try {
        const std::string variablesText = carriesVariables ? variables_.buildVariablesText() : std::string();
        registerVariablesEntry()(variablesText.c_str());
        lastRequestRefused_ = !takesRunRequests() && !request.isPlainButItsCookies();
        execute(std::as_const(request));
        // The bytes move from the bridge's buffer: a large page is not copied here.
        lastOutput_ = takeOutputBuffer();
        try {
            lastDiagnostics_ = lastRunDiagnostics();
        } catch (...) {
            // Diagnostics are extra: the run stands without them.
            lastDiagnostics_.clear();
        }
        lastResponse_ = lastRunResponse();
        // A run that left the variables as they went has nothing to give back: the
        // text of 100 000 of them is not read again for no change.
        if (carriesVariables && !lastRunLeftVariablesAsSent()) {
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

const std::string &ScriptRunner::runFile(RunRequest request)
{
    // The entry's output stays in the bridge's buffer, whence run() moves it.
    return run([this](const RunRequest &r) { executeScriptFile(fileName_, lastResultCode_, r); }, std::move(request),
               true);
}

const std::string &ScriptRunner::runText(const std::string &text, RunRequest request)
{
    return run([this, &text](const RunRequest &r) { executeScriptText(text, lastResultCode_, r); }, std::move(request),
               true);
}

const std::string &ScriptRunner::runPageFile(const std::string &path, RunRequest request)
{
    return run([this, &path](const RunRequest &r) { executeScriptFile(path, lastResultCode_, r); }, std::move(request),
               false);
}

const std::string &ScriptRunner::runPageText(const std::string &text, RunRequest request)
{
    return run([this, &text](const RunRequest &r) { executeScriptText(text, lastResultCode_, r); }, std::move(request),
               false);
}

} // namespace zelto
