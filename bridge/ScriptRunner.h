#pragma once
// The script runner: runs a script file or text through the bridge and keeps a
// collection of named text variables that travel to the library before every run and
// come back after it. A run never fails towards its caller.

#include "bridge/RunDiagnostics.h"
#include "bridge/RunRequest.h"
#include "bridge/RunResponse.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace zelto {

class ScriptRunner;

// One variable: a name and a value, both 8-bit texts.
class ScriptVariable {
public:
    std::string name;
    std::string value;
};

// The ordered collection of the runner's variables. References returned stay valid for
// the collection's life (variables are never removed).
class ScriptVariables {
public:
    explicit ScriptVariables(ScriptRunner *owner) : owner_(owner) {}
    ScriptVariables(const ScriptVariables &) = delete;
    ScriptVariables &operator=(const ScriptVariables &) = delete;

    // The runner that created the collection.
    ScriptRunner *owner() const { return owner_; }

    int count() const { return static_cast<int>(items_.size()); }

    // Appends a variable with an empty name and value and returns it.
    ScriptVariable &addVariable();

    // The variable at position index (from 0; must be < count()).
    ScriptVariable &variableAt(int index) { return items_.at(static_cast<std::size_t>(index)); }
    const ScriptVariable &variableAt(int index) const { return items_.at(static_cast<std::size_t>(index)); }

    // Position of the first variable whose name matches: same length, equal byte for
    // byte, where only ASCII letters equal their other case. -1 when none matches.
    int findVariable(std::string_view name) const;

    // "name=value" for each variable in order, joined by "&"; nothing escaped. Empty for
    // an empty collection.
    std::string buildVariablesText() const;

    // The variables as the query of the page they make: "name=value" for each, both
    // URL-encoded as PHP's urlencode() does (the engine's own encoding), joined by "&".
    // Its length, and the query written at `out` (that many bytes; returns the end), so
    // that a caller makes it in a buffer of its own, of megabytes for many variables.
    std::size_t queryTextSize() const;
    char *writeQueryText(char *out) const;

    // Merges a read-back text of "name=value" entries separated by ";" (or line breaks;
    // quotes group), replacing values of variables found by name and appending the
    // others. A piece without "=" is skipped. Nothing is ever removed.
    void mergeVariablesText(std::string_view text);

    // Empties the collection, then appends a copy of each variable of source.
    void assign(const ScriptVariables &source);

private:
    ScriptRunner *owner_;
    std::deque<ScriptVariable> items_;
};

// Splits a read-back variables text into its pieces (exposed for tests of the split).
std::deque<std::string> splitVariablesText(std::string_view text);

class ScriptRunner {
public:
    ScriptRunner() : variables_(this) {}
    ScriptRunner(const ScriptRunner &) = delete;
    ScriptRunner &operator=(const ScriptRunner &) = delete;

    // The runner's own collection; never replaced.
    ScriptVariables &variables() { return variables_; }
    const ScriptVariables &variables() const { return variables_; }
    // Copies the given variables' names and values into the own collection.
    void setVariables(const ScriptVariables &variables) { variables_.assign(variables); }

    const std::string &fileName() const { return fileName_; }
    void setFileName(const std::string &fileName) { fileName_ = fileName; }

    // Runs the file named by fileName(), answering the request (none: a plain run),
    // with the variables sent before it and read back after; returns its output, or an
    // empty text when the bridge is not loaded or anything in the run failed. The output
    // is the runner's own (lastOutput() after a run whose entry call returned), valid
    // until the next run. Its response goes to request.sink when it has one (the output
    // is then empty unless request.keepOutput). Without the library's extension the run
    // goes as a plain one; lastRequestRefused() then tells whether the request had more
    // to say than its cookies.
    const std::string &runFile(RunRequest request = RunRequest());

    // Runs the given script text as runFile runs the file.
    const std::string &runText(const std::string &text, RunRequest request = RunRequest());

    // Runs the file or the text as a page's request of the web: the request is all it
    // answers (its $_GET is its query's; the variables are neither sent nor read back).
    // Otherwise as runFile.
    const std::string &runPageFile(const std::string &path, RunRequest request);
    const std::string &runPageText(const std::string &text, RunRequest request);

    bool lastRequestRefused() const { return lastRequestRefused_; }

    // The output and entry result of the latest run whose entry call returned.
    const std::string &lastOutput() const { return lastOutput_; }
    std::int32_t lastResultCode() const { return lastResultCode_; }
    // What PHP reported during the latest run, from the result of the library's
    // extension; empty when that run failed towards the runner, or the library has no
    // extension (or one whose result does not carry diagnostics).
    const std::vector<RunDiagnostic> &lastDiagnostics() const { return lastDiagnostics_; }
    // The response of the latest run (status, headers, standard error), from the same
    // result: empty when the run failed, the bridge is not loaded or the library cannot
    // tell it.
    const RunResponse &lastResponse() const { return lastResponse_; }

private:
    // execute(request) runs the entry with the request it is handed.
    template <class Execute>
    const std::string &run(Execute execute, RunRequest request, bool carriesVariables);

    ScriptVariables variables_;
    std::string lastOutput_;
    std::string fileName_;
    std::int32_t lastResultCode_ = 0;
    std::vector<RunDiagnostic> lastDiagnostics_;
    RunResponse lastResponse_;
    bool lastRequestRefused_ = false;
};

} // namespace zelto
