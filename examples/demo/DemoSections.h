// Sections of the demo program. Each source file registers its own section with a static
// DemoSection object; main runs them in the order of their numbers.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace demo {

// Options given as --name=value on the command line.
using Options = std::map<std::string, std::string>;

struct Section {
    int order;
    const char* title;
    std::function<void(const Options&)> run;
};

class DemoSection {
public:
    DemoSection(int order, const char* title, std::function<void(const Options&)> run);
};

// All registered sections, ordered.
std::map<int, Section>& Sections();

// A banner between sections.
void Banner(const char* title);

}  // namespace demo
