// liborvel_utils at work: runs every demo section in turn. Log lines of the camera logging
// library go to stderr, the demo's own explanations to stdout.
//
//   orvel_demo [--only=<section number>] [--name=value ...]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DemoSections.h"
#include "orvel_log_host.h"

int main(int argc, char** argv) {
    demo::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto equals = arg.find('=');
        if (arg.rfind("--", 0) != 0 || equals == std::string::npos) {
            std::fprintf(stderr, "usage: %s [--only=N] [--name=value ...]\n", argv[0]);
            return 2;
        }
        options[arg.substr(2, equals - 2)] = arg.substr(equals + 1);
    }

    // Every switch on, so the demo shows the lines the library writes.
    for (int level = 0; level < CAM_DEBUG_LEVEL_COUNT; ++level) {
        orvel_log_set_level_enabled(static_cast<cam_debug_level_t>(level), 1);
    }

    const auto only = options.find("only");
    for (const auto& [order, section] : demo::Sections()) {
        if (only != options.end() && std::to_string(order) != only->second) continue;
        demo::Banner(section.title);
        section.run(options);
    }
    std::fflush(stdout);
    return 0;
}
