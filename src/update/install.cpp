#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "update/commands.h"
#include "update/failure.h"
#include "update/minisign.h"
#include "update/self_replace.h"

namespace korvex::update {

Installation running_program() {
    std::vector<char> path(4096);
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    Installation installation;
    if (n > 0 && static_cast<std::size_t>(n) < path.size())
        installation.executable.assign(path.data(), static_cast<std::size_t>(n));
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
                       {update->version, settings.target, settings.arch});
        if (installation.executable.empty())
            throw Failure(
                "não foi possível instalar a atualização: o programa em execução não foi "
                "encontrado");
        replace_executable(installation.executable, *package);
        package.reset();
        start_program(installation.executable);
    } catch (const Failure& failure) {
        return std::string(failure.what());
    }
    installation.end_process(0);
    return nlohmann::ordered_json(nullptr);
}

}  // namespace korvex::update
