// shell.update.releases {page}: one page of the update server's release list for the page,
// whose own origin cannot reach the server. The desktop window and the test host both
// answer it through here.
#pragma once

#include "lib/command_answer.h"
#include "lib/command_table.h"
#include "update/settings.h"

namespace korvex {

inline constexpr std::string_view kReleaseListOp = "shell.update.releases";

// Decodes {page} with the dispatcher's own texts and fetches that page. Waits on the
// network (within the updater's time-outs): never call it on the GTK thread.
CommandAnswer release_list_page(const ArgJson& args,
                                const update::Settings& settings = update::build_settings());

}  // namespace korvex
