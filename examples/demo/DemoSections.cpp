/*
 * Keeps the section registry in a function-local static, built on first use, so sections can
 * register whichever file's static objects are constructed first.
 */
#include "DemoSections.h"

#include <cstdio>

namespace demo {

std::map<int, Section>& Sections() {
    static std::map<int, Section> sections;
    return sections;
}

DemoSection::DemoSection(int order, const char* title, std::function<void(const Options&)> run) {
    // emplace keeps the first section if a number repeats.
    Sections().emplace(order, Section{order, title, std::move(run)});
}

void Banner(const char* title) {
    std::fflush(stderr);
    std::printf("\n== %s ==\n", title);
    std::fflush(stdout);
}

}  // namespace demo
