// `maquina` and `leitura_sistema`: the machine's fixed facts and a fresh reading of
// processor and memory use, as the JSON text of their replies.
#pragma once

#include <string>

#include "platform/system_reader.h"

namespace korvex {

// Reads only what start-up read; refreshes nothing.
std::string maquina_reply(const SystemReader& system);
// Refreshes processor use, memory and the program's own process, then answers.
std::string leitura_sistema_reply(SystemReader& system);

// A float in its shortest decimal form for its width, or null when not finite.
std::string json_f32(float value);
std::string json_f64(double value);

}  // namespace korvex
