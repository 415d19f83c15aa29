// A temporary directory of cpufreq statistics files for tracker tests, removed with the object.
// Laid out like the root of the device: Root() + "/sys/devices/system/cpu/cpuN/...".
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvel::testing {

class StatsTree {
public:
    StatsTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvel_stats_XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        mRoot = pattern;
    }
    ~StatsTree() {
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }
    StatsTree(const StatsTree&) = delete;
    StatsTree& operator=(const StatsTree&) = delete;

    const std::string& Root() const { return mRoot; }

    // The production path of CPU `cpu`'s statistics file.
    static std::string CpuPath(int cpu) {
        return "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/stats/time_in_state";
    }

    // Writes `text` to Root() + `relative` (which starts with '/'), making its directories;
    // returns the full path.
    std::string Write(const std::string& relative, std::string_view text) const {
        const std::filesystem::path path = mRoot + relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) throw std::runtime_error("cannot write " + path.string());
        return path.string();
    }

private:
    std::string mRoot;
};

}  // namespace orvel::testing
