// The engine host started for compile checks (wire::kCompileChecksArgument): texts
// compiled as the run of them would compile them, without running a line of them, as
// `php -l` does, each in a child of its own forked from the started engine, so that
// the checks see the very extensions and settings the runs do, and a text that
// crashes the compiler ends only its child.
#ifndef ZELTOPHP_HOST_COMPILE_CHECKS_H
#define ZELTOPHP_HOST_COMPILE_CHECKS_H

namespace zeltophp::host {

// The check host's loop, once the engine has started and Ready was sent: each Check
// on the control socket is compiled in a child, which sends its Checked (Wire.h); a
// newer Check ends a check still in progress. Ends the process when the control
// socket closes.
[[noreturn]] void serveCompileChecks();

}  // namespace zeltophp::host

#endif
