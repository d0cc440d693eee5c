// `maquina` and `leitura_sistema`: the machine's fixed facts and a fresh reading of
// processor and memory use, as the JSON text of their replies.
#pragma once

#include <string>

#include "platform/system_reader.h"
#include "service/json_text.h"  // json_f32, json_f64

namespace korvex {

// Reads only what start-up read; refreshes nothing.
std::string maquina_reply(const SystemReader& system);
// Refreshes processor use, memory and the program's own process, then answers.
std::string leitura_sistema_reply(SystemReader& system);

}  // namespace korvex
