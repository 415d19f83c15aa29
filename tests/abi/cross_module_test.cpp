// A second module of the process sees the same identifiers as the test's own code.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "utils/event/EventTypeId.h"

namespace {

template <typename Fn>
Fn Resolve(void* module, const char* name) {
    void* symbol = dlsym(module, name);
    EXPECT_NE(symbol, nullptr) << name << ": " << dlerror();
    return reinterpret_cast<Fn>(symbol);
}

TEST(EventTypeId, SecondModule_GetsTheSameThreeValues) {
    void* module = dlopen(ORVEL_PROBE_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto probe = Resolve<void (*)(std::uint32_t*)>(module, "ProbeEventTypeIds");
    ASSERT_NE(probe, nullptr);

    std::uint32_t seen[3] = {};
    probe(seen);
    EXPECT_EQ(seen[0], GetEventTypeId<MessageEvent>());
    EXPECT_EQ(seen[1], GetEventTypeId<AWBMessageEvent>());
    EXPECT_EQ(seen[2], GetEventTypeId<DumpMSIMessageEvent>());
    dlclose(module);
}

// The 64-bit scheme relies on every module asking liborvel_utils' own tags: check that the tag
// the test binds to lives in liborvel_utils, not in the test's executable.
TEST(EventTypeId, TagDefinitions_LiveInTheLibrary) {
    Dl_info tag{};
    Dl_info library{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&EventTypeTag<MessageEvent>), &tag), 0);
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&EventTypeTag<DumpMSIMessageEvent>), &library), 0);
    EXPECT_EQ(tag.dli_fbase, library.dli_fbase);
    EXPECT_NE(std::string(tag.dli_fname).find("liborvel_utils"), std::string::npos) << tag.dli_fname;
}

}  // namespace
