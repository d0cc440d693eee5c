#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "update/commands.h"
#include "update/failure.h"
#include "update/install_journal.h"
#include "update/minisign.h"
#include "update/self_replace.h"
#include "update/start_report.h"

namespace korvex::update {
namespace {

// The address of the main program's own program headers: the first object the dynamic
// loader lists is the program, also when the loader itself was what the system started.
int first_object(dl_phdr_info* info, std::size_t, void* out) {
    *static_cast<std::uintptr_t*>(out) = reinterpret_cast<std::uintptr_t>(info->dlpi_phdr);
    return 1;
}

// The file mapped at `address`, from /proc/self/maps; empty when none or when that file has
// been deleted or replaced since.
std::string file_mapped_at(std::uintptr_t address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device;
        unsigned long inode = 0;
        fields >> range >> perms >> offset >> device >> inode;
        auto dash = range.find('-');
        if (dash == std::string::npos) continue;
        auto from = std::stoull(range.substr(0, dash), nullptr, 16);
        auto to = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (address < from || address >= to) continue;
        std::string path;
        std::getline(fields >> std::ws, path);
        struct stat now {};
        if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &now) != 0 ||
            now.st_ino != inode)
            return {};
        return path;
    }
    return {};
}

// The signals that end a session's programs (a logout, Ctrl+C, a closed terminal).
constexpr int kHeldSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile sig_atomic_t held_signal = 0;

void hold(int signal) {
    held_signal = signal;
}

// While an install decides, the signals above are noted instead of acted on; when it ends
// without ending the process, the first one noted takes effect as it would have.
class SignalHold {
public:
    SignalHold() {
        held_signal = 0;
        struct sigaction noted {};
        noted.sa_handler = hold;
        sigemptyset(&noted.sa_mask);
        for (std::size_t i = 0; i < std::size(kHeldSignals); ++i)
            ::sigaction(kHeldSignals[i], &noted, &before_[i]);
    }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;
    ~SignalHold() {
        for (std::size_t i = 0; i < std::size(kHeldSignals); ++i)
            ::sigaction(kHeldSignals[i], &before_[i], nullptr);
        if (const int signal = held_signal) ::raise(signal);
    }

private:
    struct sigaction before_[std::size(kHeldSignals)]{};
};

// Whether an install is deciding, for the exit's wait, and whether an exit waits for it.
struct DecisionGate {
    std::mutex mutex;
    std::condition_variable changed;
    int deciding = 0;
    int asked = 0;  // install commands announced that have not yet answered
    bool exit_waits = false;
};
DecisionGate& decision_gate() {
    static DecisionGate gate;
    return gate;
}

// Under the gate's mutex, once an install is no longer on its way or deciding: with none
// left, an exit that waited for one goes on by itself.
void settle_exit() {
    if (decision_gate().asked == 0 && decision_gate().deciding == 0)
        decision_gate().exit_waits = false;
}

class Deciding {
public:
    Deciding() {
        std::lock_guard lock(decision_gate().mutex);
        ++decision_gate().deciding;
    }
    Deciding(const Deciding&) = delete;
    Deciding& operator=(const Deciding&) = delete;
    ~Deciding() {
        {
            std::lock_guard lock(decision_gate().mutex);
            --decision_gate().deciding;
            settle_exit();
        }
        decision_gate().changed.notify_all();
    }
};

// Whether the process was asked to end while the install decided: a held signal, or an exit
// waiting for the decision.
bool exit_asked() {
    if (held_signal != 0) return true;
    std::lock_guard lock(decision_gate().mutex);
    return decision_gate().exit_waits;
}

// Refused: the new file goes, and this copy answers later launches again.
void refused(const Installation& installation, const std::string& written,
             InstallJournal& journal) {
    if (installation.take_back_instance) installation.take_back_instance();
    ::unlink(written.c_str());
    end_install_journal(journal);
}

}  // namespace

InstallRequest::InstallRequest() {
    std::lock_guard lock(decision_gate().mutex);
    ++decision_gate().asked;
}

InstallRequest::~InstallRequest() {
    answered();
}

void InstallRequest::answered() {
    if (!on_its_way_) return;
    on_its_way_ = false;
    std::lock_guard lock(decision_gate().mutex);
    if (decision_gate().asked > 0) --decision_gate().asked;
    settle_exit();
}

bool ask_exit_after_install() {
    std::lock_guard lock(decision_gate().mutex);
    if (decision_gate().deciding == 0 && decision_gate().asked == 0) return false;
    decision_gate().exit_waits = true;
    return true;
}

void await_install_decision() {
    ask_exit_after_install();
    std::unique_lock lock(decision_gate().mutex);
    decision_gate().changed.wait(lock, [] { return decision_gate().deciding == 0; });
}

Installation running_program() {
    // Not /proc/self/exe: started through the dynamic loader, that names the loader, which an
    // install must never overwrite.
    std::uintptr_t headers = 0;
    dl_iterate_phdr(&first_object, &headers);
    Installation installation;
    if (headers != 0) installation.executable = file_mapped_at(headers);
    // At once: other threads may be computing, and running static destructors under them
    // could crash the exit; nothing is buffered that must be flushed.
    installation.end_process = [](int code) { std::_Exit(code); };
    return installation;
}

Answer update_install(Pending& state, const Installation& installation, const Settings& settings) {
    std::optional<Update> update;
    {
        std::lock_guard lock(state.found.mutex);
        update = state.found.value;
    }
    if (!update) return std::string("nenhuma atualização encontrada");
    std::optional<Package> package;
    {
        std::lock_guard lock(state.downloaded.mutex);
        package.swap(state.downloaded.value);
    }
    if (!package) return std::string("a atualização ainda não foi baixada");

    try {
        verify_package(*package, update->signature, settings.public_key,
                       release_of(*update, settings));
        check_executable(*package, settings.arch);
        if (installation.executable.empty())
            throw Failure(
                "não foi possível instalar a atualização: o programa em execução não foi "
                "encontrado");
        // Declared first, ended last: a signal held meanwhile acts once the install is
        // refused; when the new program is installed, it is told to close instead.
        SignalHold signals;
        Deciding deciding;
        InstallJournal journal;
        begin_install_journal(journal, installation.executable);
        std::string written;
        try {
            written = write_beside(installation.executable, *package);
        } catch (const Failure&) {
            end_install_journal(journal);
            throw;
        }
        package.reset();
        // The new program runs from its hidden name first: the program file stays the old one
        // until the new one has shown that it runs.
        AwaitingAnswer started = [&] {
            try {
                std::vector<int> handed;
                if (installation.hand_over_instance) handed = installation.hand_over_instance();
                return start_and_await_report(written, installation.executable,
                                              installation.start_timeout, handed);
            } catch (...) {
                refused(installation, written, journal);
                throw;
            }
        }();
        // It runs: it takes the program's name before it hears a word, so that a copy told to
        // go on always runs from the program file. Refused, it is told nothing and dies.
        bool old_at_hand = false;
        try {
            // Where the old program cannot be kept at hand, a new one that has ended or
            // closed its end of the hand-shake is never put in its place.
            old_at_hand = put_in_place(written, installation.executable, [&started] {
                if (!started.waiting())
                    throw Failure("a versão nova não pôde ser iniciada: ela terminou ao começar");
            });
        } catch (...) {
            started = AwaitingAnswer(-1, -1);
            refused(installation, written, journal);
            throw;
        }
        // An exit asked for while the install decided is honoured by the new copy too.
        try {
            started.give(exit_asked() ? StartAnswer::close : StartAnswer::stay);
        } catch (const Failure&) {
            // Gone before it had its answer: the old program takes its name back. Where the
            // file system could not keep it, the new one stays installed for the next start.
            if (old_at_hand && put_back(written, installation.executable)) {
                refused(installation, written, journal);
                throw;
            }
            if (old_at_hand) ::unlink(written.c_str());
            if (installation.take_back_instance) installation.take_back_instance();
            end_install_journal(journal);
            throw Failure(
                "a versão nova terminou ao começar, mas já está instalada: ela abre no próximo "
                "início");
        }
        // The old program that the swap kept under the hidden name goes.
        if (old_at_hand) ::unlink(written.c_str());
        end_install_journal(journal);
        // An exit asked for since the answer (the folder's flush and the note's end take
        // their time) is the new copy's too: one last look before this copy ends.
        if (exit_asked()) started.pass_on_exit();
        installation.end_process(0);
    } catch (const Failure& failure) {
        return std::string(failure.what());
    }
    return nlohmann::ordered_json(nullptr);
}

}  // namespace korvex::update
