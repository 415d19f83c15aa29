// Event type identifiers stay distinct when liborvel_utils is linked with identical-code folding
// (--icf=all), while plain empty functions linked the same way are folded.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace {

struct IcfLibraries {
    const char* linker;
    const char* library;  // liborvel_utils linked with --icf=all
    const char* control;  // empty functions linked with --icf=all
};

constexpr IcfLibraries kLibraries[] = {ORVEL_ICF_LIBRARIES};

// Mangled names of GetEventTypeId<T>() for the three records. The test never instantiates the
// templates itself: a copy of its own would win the binding and hide any folding.
constexpr const char* kGetEventTypeId[] = {
    "_Z14GetEventTypeIdI12MessageEventEjv",
    "_Z14GetEventTypeIdI15AWBMessageEventEjv",
    "_Z14GetEventTypeIdI19DumpMSIMessageEventEjv",
};

class IcfTest : public ::testing::TestWithParam<IcfLibraries> {};

TEST_P(IcfTest, FoldedLink_KeepsThreeDistinctIdentifiers) {
    void* library = dlopen(GetParam().library, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    std::set<std::uint32_t> ids;
    for (const char* name : kGetEventTypeId) {
        auto get = reinterpret_cast<std::uint32_t (*)()>(dlsym(library, name));
        ASSERT_NE(get, nullptr) << name;
        ids.insert(get());
    }
    EXPECT_EQ(ids.size(), 3u);
}

TEST_P(IcfTest, FoldedLink_MergesPlainEmptyFunctions) {
    void* control = dlopen(GetParam().control, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(control, nullptr) << dlerror();
    auto probe = reinterpret_cast<void (*)(std::uintptr_t*)>(dlsym(control, "ProbeEmptyTags"));
    ASSERT_NE(probe, nullptr);
    std::uintptr_t addresses[3] = {};
    probe(addresses);
    EXPECT_LT((std::set<std::uintptr_t>(addresses, addresses + 3).size()), 3u)
        << "the linker did not fold; this run cannot show that the tags resist folding";
}

INSTANTIATE_TEST_SUITE_P(Linkers, IcfTest, ::testing::ValuesIn(kLibraries),
                         [](const auto& info) { return std::string(info.param.linker); });

}  // namespace
