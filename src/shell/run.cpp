#include "shell/run.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include <asio/post.hpp>
#include <nlohmann/json.hpp>

#include "lib/dispatcher.h"
#include "lib/inline_commands.h"
#include "lib/orderly_exit.h"
#include "lib/release_list_command.h"
#include "page/page_files.h"
#include "platform/async_runtime.h"
#include "platform/desktop/single_instance.h"
#include "platform/desktop/splash.h"
#include "platform/desktop/splash_flags.h"
#include "platform/file_size_limit.h"
#include "platform/memory_return.h"
#include "platform/user_dirs.h"
#include "service/app_state.h"
#include "service/tab_watcher.h"
#include "shell/artwork.h"
#include "update/commands.h"
#include "update/install_journal.h"
#include "update/pending.h"
#include "update/start_report.h"

namespace korvex {

namespace {

// Only the program's own files; commands (the release list included) go through the
// message handler, so the page connects nowhere but to its own files.
std::string content_security_policy() {
    return "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
           "img-src 'self' data:; font-src 'self' data:; connect-src 'self'; base-uri 'none'; "
           "form-action 'none'; frame-src 'none'; object-src 'none'; frame-ancestors 'none'";
}

#ifdef NDEBUG
constexpr bool kDeveloperTools = false;
#else
constexpr bool kDeveloperTools = true;
#endif

[[noreturn]] void fatal_start(const std::string& text) {
    std::fprintf(stderr, "erro ao iniciar o Korvex: %s\n", text.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// Ends the process without running destructors: threads that the program never joins
// (the splash, tasks still talking to a server) may still be running.
[[noreturn]] void end_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

std::string xdg_dir(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value && *value == '/') return value;
    const auto home = home_dir();
    if (!home) fatal_start("pasta pessoal não encontrada");
    return *home + "/" + fallback;
}

// Everything the shell owns for the life of the process.
struct Shell {
    ShellOptions options;
    SplashFlags& flags = splash_flags();
    update::Pending pending;
    AppState st;
    AsyncRuntime runtime;
    ExportedFiles exported;
    CommandContext ctx;
    WebWindow* window = nullptr;
    std::jthread tab_watcher;
    InstanceOwner instance;
    SingleInstanceNames names;
    int listener_stop = -1;
    std::thread listener;
    // Set when an install started this copy: it reports once its window shows the page.
    update::InstallerLink installer;

    void trace(std::string_view step) const {
        if (options.trace) options.trace(step);
    }
};

void on_second_instance(Shell& shell, const HandOver&) {
    // The window comes forward only once the page has said it is ready.
    if (!shell.flags.main_window_ready.load()) {
        shell.trace("second launch before the window was ready");
        return;
    }
    if (shell.window) bring_forward(shell.window);
}

// The program file this copy runs as (a test's own installation target). A copy an install
// started runs from a hidden name until the install has decided, and then under the name the
// installing copy gave it as its own.
std::string program_file(const ShellOptions& options, const update::InstallerLink& installer,
                         const char* argv0) {
    if (options.update_installation) return options.update_installation->executable;
    if (installer.present() && argv0 && argv0[0] == '/') return argv0;
    return update::running_program().executable;
}

// Installed while the player asked the old copy to end: this copy ends as that one would
// have, at once and with nothing more shown.
void close_as_asked(const Shell& shell, std::string_view step) {
    shell.trace(step);
    if (!request_app_exit(0)) end_process(0);
}

// Told to stay, this copy still hears the installing copy until it ends: an exit asked
// for there in its last moments reaches this copy as a late word, and this copy closes.
void listen_for_late_word(Shell& shell) {
    if (!shell.installer.present()) return;
    g_unix_fd_add(
        shell.installer.fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint, GIOCondition, gpointer data) -> gboolean {
            Shell& shell = *static_cast<Shell*>(data);
            const update::LateWord word =
                update::late_install_word(shell.installer, std::chrono::milliseconds(0));
            if (word == update::LateWord::pending) return G_SOURCE_CONTINUE;
            if (word == update::LateWord::close)
                close_as_asked(shell, "install confirmed; closing as asked late");
            return G_SOURCE_REMOVE;
        },
        &shell);
}

// A copy an install started tells the installing copy that it runs once its window shows
// the page: only then has it done what a player needs of it. Without the installing copy's
// answer it must not run on: the program file is still the old one.
void confirm_install(Shell& shell) {
    if (!shell.installer.present()) return;
    shell.trace("reporting the start to the installing copy");
    const update::InstallWord word =
        update::confirm_start(shell.installer, std::chrono::seconds(10));
    if (word == update::InstallWord::stay) {
        shell.trace("install confirmed");
        listen_for_late_word(shell);
        return;
    }
    if (word == update::InstallWord::close) {
        // The player asked the old copy to end while this one came up.
        close_as_asked(shell, "install confirmed; closing as asked");
        return;
    }
    shell.trace("install not confirmed");
    std::fprintf(stderr, "Korvex: a instalação não confirmou esta versão; ela termina aqui\n");
    end_process(1);
}

// The first janela_pronta shows the window and closes the splash once the window is on
// screen, so that one of the two always is; later calls do nothing.
void window_ready(Shell& shell, void* window) {
    if (!take_main_window_ready(shell.flags)) return;
    show_ready_window(static_cast<WebWindow*>(window), [&shell] {
        request_splash_close(shell.flags, post_splash_close);
        confirm_install(shell);
    });
}

// Requests run on the runtime's workers, never on the GTK thread.
void run_command(Shell& shell, std::string cmd, std::string args, WebWindow* window,
                 BridgeReply reply) {
    // Here, on the thread that takes the page's requests in their order: an exit the page
    // asks for once it has sent its install is that install's, also before the install runs.
    // The install is on its way until its answer, whichever path answers it (arguments that
    // do not parse included); a reply dropped unanswered ends it too.
    if (cmd == "update_install") {
        auto request = std::make_shared<update::InstallRequest>();
        reply = [request, answer_to = std::move(reply)](BridgeAnswer answer) {
            request->answered();
            answer_to(std::move(answer));
        };
    }
    if (cmd == "shell.update.exit_after_install") {
        reply({true, update::ask_exit_after_install() ? "true" : "false"});
        return;
    }
    asio::post(shell.runtime.workers, [&shell, cmd = std::move(cmd), args = std::move(args), window,
                                       reply = std::move(reply)]() mutable {
        ArgJson payload;
        try {
            payload = ArgJson::parse(args);
        } catch (const std::exception& error) {
            reply({false, "invalid args for command `" + cmd + "`: " + error.what()});
            return;
        }
        // The release list waits on the network, so it runs here rather than on the GTK thread.
        if (cmd == kReleaseListOp) {
            CommandAnswer answer = release_list_page(payload);
            reply({answer.ok, std::move(answer.text)});
            return;
        }
        // The opener may open a file the program itself has written.
        std::string exported_path;
        if ((cmd == "export" || cmd == "export_rows") && payload.is_object() &&
            payload.contains("path") && payload["path"].is_string())
            exported_path = absolute_user_path(payload["path"].get<std::string>());
        dispatch_or_not_found(
            shell.ctx, cmd, std::move(payload),
            [&shell, exported_path, reply = std::move(reply)](CommandAnswer answer) {
                // A kept file (`replace` false, answered null) was not written by us.
                if (answer.ok && answer.text != "null" && !exported_path.empty())
                    remember_exported(shell.exported, exported_path);
                reply({answer.ok, std::move(answer.text)});
            },
            window);
    });
}

void start_listener(Shell& shell) {
    shell.listener_stop = eventfd(0, EFD_CLOEXEC);
    if (shell.listener_stop < 0) throw std::runtime_error("eventfd");
    shell.listener = std::thread([&shell] {
        pollfd fds[2] = {{shell.instance.listen_fd, POLLIN, 0}, {shell.listener_stop, POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            if (fds[0].revents & POLLIN) {
                if (auto data = accept_hand_over(shell.instance, shell.names)) {
                    shell.trace("second launch handed over");
                    g_idle_add_full(
                        G_PRIORITY_DEFAULT,
                        [](gpointer p) -> gboolean {
                            auto* pair = static_cast<std::pair<Shell*, HandOver>*>(p);
                            on_second_instance(*pair->first, pair->second);
                            return G_SOURCE_REMOVE;
                        },
                        new std::pair<Shell*, HandOver>(&shell, std::move(*data)),
                        [](gpointer p) { delete static_cast<std::pair<Shell*, HandOver>*>(p); });
                }
            }
        }
    });
}

void stop_listener(Shell& shell) {
    if (!shell.listener.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(shell.listener_stop, &one, sizeof one);
    shell.listener.join();
    close(shell.listener_stop);
    shell.listener_stop = -1;
}

// An install hands the single instance (its lock and socket) to the new program with its
// start, so that the new copy owns it from its first line and later launches go to it; a
// refused install takes it back. This copy stops answering launches meanwhile.
update::Installation with_instance_hand_over(Shell& shell, update::Installation installation) {
    installation.hand_over_instance = [&shell] {
        stop_listener(shell);
        shell.trace("instance handed to the new copy");
        return std::vector<int>{shell.instance.lock_fd, shell.instance.listen_fd};
    };
    installation.take_back_instance = [&shell] {
        start_listener(shell);
        shell.trace("instance taken back");
    };
    return installation;
}

// The setup step, once the window exists: the tab watcher thread. (WebKitGTK keeps no
// form data and saves no passwords of its own, so there is no autofill to switch off.)
void app_setup(Shell& shell) {
    WebWindow* window = shell.window;
    shell.tab_watcher = start_tab_watcher(
        shell.st, [window](const std::string& name, nlohmann::ordered_json payload) {
            emit_window_event(
                window, name,
                payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
        });
}

std::optional<ServedFile> served(std::string_view path) {
    const PageFile* file = find_page_file(path);
    if (!file) return std::nullopt;
    return ServedFile{file->mime, file->bytes};
}

}  // namespace

void run(int argc, char** argv, const ShellOptions& options) {
    // Started by an install: the installing copy has handed this one the single instance and
    // waits for word that it runs, which it gets once the window shows the page.
    update::InstallerLink installer = update::take_installer_link();
    if (options.trace) options.trace(installer.present() ? "started by an install" : "started");
    // A write past a file size limit fails like any other write instead of ending the program.
    fail_writes_past_file_size_limit();
    return_large_blocks_when_freed();
    // Before any thread starts: the environment is only safe to change while nothing reads it.
    if (!kDeveloperTools) drop_inspector_server_settings();

    // What an install that ended before it decided left beside the program goes first.
    if (!installer.present()) {
        const std::string said =
            update::recover_interrupted_install(program_file(options, installer, argv[0]));
        if (!said.empty()) {
            std::fprintf(stderr, "Korvex: %s\n", said.c_str());
            if (options.trace) options.trace(said);
        }
    }

    const SingleInstanceNames names = single_instance_names(kAppId);
    const std::string dir = single_instance_dir(kAppId);
    if (dir.empty()) fatal_start("pasta de execução indisponível");
    // The lock and the socket of the installing copy, when it handed them over: only once
    // they are what an install hands over. A parent that merely names itself an installer
    // would otherwise have this copy run beside the running one, listening on whatever its
    // descriptors are.
    std::optional<InstanceOwner> handed;
    if (installer.handed.size() == 2)
        handed = adopt_instance(dir, names, installer.handed[0], installer.handed[1]);
    if (!installer.handed.empty() && !handed && options.trace)
        options.trace("the descriptors handed over are not the single instance");
    const bool handed_instance = handed.has_value();

    // The splash only when no other copy runs; it ends with the process.
    const bool other_copy = !handed_instance && copy_running(dir, names);
    if (!other_copy) {
        SplashConfig splash{splash_png(), kAppVersion, options.splash_after_ready, options.trace};
        SplashDisplay* display = open_splash_display();
        try {
            std::thread([splash, display] {
                show_splash(splash, splash_flags(), display);
            }).detach();
        } catch (const std::system_error& error) {
            fatal_start(error.what());
        }
    }

    // Single instance first: a later launch hands over and ends here.
    HandOver data;
    std::error_code cwd_error;
    data.cwd = std::filesystem::current_path(cwd_error).string();
    for (int i = 1; i < argc; ++i) data.args.emplace_back(argv[i]);
    InstanceRole role;
    if (handed_instance) {
        role = std::move(*handed);
    } else {
        try {
            role = claim_instance(dir, names, data);
        } catch (const std::exception& error) {
            fatal_start(error.what());
        }
    }
    if (std::holds_alternative<HandedOver>(role)) {
        if (options.trace) options.trace("handed over to the running copy");
        end_process(0);
    }

    // Never destroyed: the process ends without returning here.
    auto* shell = new Shell;
    shell->options = options;
    shell->names = names;
    shell->instance = std::move(std::get<InstanceOwner>(role));
    shell->installer = std::move(installer);

    if (!gtk_init_check(&argc, &argv)) fatal_start("não foi possível abrir a tela (DISPLAY)");
    shell->trace("display opened");
    g_set_prgname(kAppId);
    g_set_application_name("Korvex");

    shell->ctx.st = &shell->st;
    shell->ctx.pending = &shell->pending;
    shell->ctx.runtime = &shell->runtime;
    shell->ctx.exit_app = [](int code) {
        // An install that is deciding owns the exit: never between its swap and its decision.
        update::await_install_decision();
        if (!request_app_exit(code)) end_process(code);
    };
    shell->ctx.window_ready = [shell](void* window) { window_ready(*shell, window); };
    shell->ctx.trace = options.trace;
    shell->ctx.update_settings = options.update_settings;
    // The program replaces itself; a test build only the installation it names (without one,
    // a test server's settings never install anything).
    if (options.update_installation)
        shell->ctx.update_installation =
            with_instance_hand_over(*shell, *options.update_installation);
    else if (!options.update_settings) {
        update::Installation own = update::running_program();
        own.executable = program_file(options, shell->installer, argv[0]);
        shell->ctx.update_installation = with_instance_hand_over(*shell, std::move(own));
    }

    WebWindowConfig config;
    const std::string data_home = xdg_dir("XDG_DATA_HOME", ".local/share");
    const std::string cache_home = xdg_dir("XDG_CACHE_HOME", ".cache");
    config.data_dir = data_home + "/" + kAppId;
    config.cache_dir = cache_home + "/" + kAppId;
    config.csp = content_security_policy();
    config.developer_tools = kDeveloperTools;
    config.icon_png = icon_png();
    config.find_file = served;
    config.exported = &shell->exported;

    WebWindowHandlers handlers;
    handlers.command = [shell](std::string cmd, std::string args, WebWindow* window,
                               BridgeReply reply) {
        run_command(*shell, std::move(cmd), std::move(args), window, std::move(reply));
    };
    handlers.orderly_exit = [shell] {
        asio::post(shell->runtime.workers, [shell] {
            shutdown_and_exit(shell->st, shell->ctx.exit_app, shell->ctx.trace);
        });
    };
    handlers.test_op = options.test_op;
    handlers.trace = options.trace;

    shell->window = create_web_window(config, std::move(handlers));
    if (!shell->window) fatal_start("não foi possível criar a janela principal");
    shell->trace("view made");
    WebWindow* window = shell->window;
    shell->ctx.events = [window](const std::string& name, nlohmann::ordered_json payload) {
        emit_window_event(
            window, name,
            payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    };
    try {
        app_setup(*shell);
        start_listener(*shell);
    } catch (const std::exception& error) {
        fatal_start(error.what());
    }

    gtk_main();

    // The page's own close (the window destroyed) waits for an install's decision too.
    update::await_install_decision();
    const int code = requested_exit_code();
    stop_listener(*shell);
    shell->tab_watcher = {};  // stops and joins it
    destroy_web_window(shell->window);
    shell->trace("exit");
    end_process(code);
}

}  // namespace korvex
