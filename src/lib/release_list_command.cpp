/*
 * Decodes the page number with the dispatcher's argument decoder, then answers the updater's
 * result for that page.
 */
#include "lib/release_list_command.h"

#include "update/releases.h"

namespace korvex {

CommandAnswer release_list_page(const ArgJson& args, const update::Settings& settings) {
    u32 page = 0;
    try {
        page = ArgTaker<Named<"page", U32Arg>>::take(kReleaseListOp, ArgSources{}, args);
    } catch (ArgFailure& failure) {
        // A decoding failure becomes an error answer.
        return CommandAnswer::error(std::move(failure.text));
    }
    return to_answer(update::update_releases(page, settings));
}

}  // namespace korvex
