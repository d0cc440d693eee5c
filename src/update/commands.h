// The updater commands: check for a newer release, download and verify its package, install
// it. They block their calling thread; the dispatcher runs the first two off the request
// thread. Each answers the JSON value for the page, or the message that refuses the command.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/events.h"
#include "update/minisign.h"
#include "update/pending.h"
#include "update/settings.h"

namespace korvex::update {

using Answer = std::variant<nlohmann::ordered_json, std::string>;

// Asks the update service for a release newer than the running one, sending `lang` as
// "accept-language". Answers null or an UpdateSummary. A successful check empties
// `downloaded` and replaces `found`; a failed one changes nothing.
Answer update_check(Pending& state, const std::string& lang,
                    const Settings& settings = build_settings());

// Downloads the package of the update in `found`, emitting "update-progress" {done, total}
// for each piece, and keeps it in `downloaded` once its signature checks. Answers null.
Answer update_download(Pending& state, const EventSink& events,
                       const Settings& settings = build_settings());

// What the signature of `update`'s package must name.
Release release_of(const Update& update, const Settings& settings);

// Where a verified package goes, and how the process then ends.
struct Installation {
    std::string executable;                // the program file the package replaces
    std::function<void(int)> end_process;  // never returns in the program
    // How long the new program has to report that its window shows the page before the old
    // one goes back: long enough for a loaded machine.
    std::chrono::milliseconds start_timeout{30'000};
    // The single instance: released for the new program with its start (the descriptors it
    // is handed), taken back when the install is refused. Empty: nothing to hand over.
    std::function<std::vector<int>()> hand_over_instance{};
    std::function<void()> take_back_instance{};
};

// The running program: its own executable file (never the dynamic loader that may have
// started it), and an immediate exit.
Installation running_program();

// Takes the package out of `downloaded`, checks its signature again against `found` and that
// it is a program for this machine, writes it beside the executable under a hidden name
// (after a note beside it: see install_journal.h) and starts it from there without a shell.
// Once it has reported that its window shows the page, it is put in the executable's place
// (atomically) and only then told to go on, the note goes and the process ends with code 0.
// When it cannot be started, ends before reporting, stays silent past the start timeout or
// cannot take the executable's place (the system's reason is the answer), it is killed and
// its file removed; the executable was never touched. From the note to the decision,
// SIGTERM, SIGINT and SIGHUP are held and await_install_decision waits: refused, a held
// signal then takes effect; installed, the new program is told to close at once, as the
// process was asked to. Answers a message when any step fails; `found` is kept.
Answer update_install(Pending& state, const Installation& installation = running_program(),
                      const Settings& settings = build_settings());

// An install command on its way, from the moment the shell takes its request (in the order
// of the page's requests) until it is answered: an exit asked for meanwhile is for that
// install, also before it has begun. The shell makes one for every install request and
// ends it where the request is answered, on every path (arguments that do not parse
// included); its end is the answer if nothing answered before.
class InstallRequest {
public:
    InstallRequest();
    InstallRequest(const InstallRequest&) = delete;
    InstallRequest& operator=(const InstallRequest&) = delete;
    ~InstallRequest();
    void answered();

private:
    bool on_its_way_ = true;
};

// Any thread: an exit is asked for while an install is on its way or deciding. Installed,
// the new program then closes at once instead of staying (also when the exit comes after it
// was told to stay, before this copy ends); refused, nothing changes (the caller's exit goes
// on). False when no install is on its way.
bool ask_exit_after_install();

// Any thread: returns once no install is deciding; an install that decides meanwhile takes
// it as an exit asked for (ask_exit_after_install). An exit waits here, so that it never ends
// the process between the swap and the decision.
void await_install_decision();

}  // namespace korvex::update
