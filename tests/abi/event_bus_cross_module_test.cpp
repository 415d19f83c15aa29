// A second module of the process uses the same dispatcher, the same identifiers, the same
// live-sender count and the same sender tables as the test's own code, and events flow both ways.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "support/TestReceivers.h"
#include "utils/event/EventSender.h"

namespace {

// The module fills this struct through a plain pointer handed to a function found by name, so its
// field order and types have to match what the module writes; the compiler cannot check that
// across dlsym.
struct ModuleView {
    EventDispatcher* dispatcher;
    const void* count;
    std::int32_t liveSenders;
    std::size_t listeners;
    std::uint32_t ids[3];
    const void* senderTable;
};

class CameraModule {
public:
    CameraModule() : mHandle(dlopen(ORVEL_CAMERA_MODULE, RTLD_NOW | RTLD_LOCAL)) {}
    // The close function lives in the module, so it has to run before dlclose unmaps its code. A
    // failed load leaves nothing to close.
    ~CameraModule() {
        if (mHandle != nullptr) {
            Get<void (*)()>("CameraModuleClose")();
            dlclose(mHandle);
        }
    }
    bool Loaded() const { return mHandle != nullptr; }

    // The caller supplies the signature and nothing verifies it. A name the module does not export
    // yields a null function pointer, which must not be called.
    template <typename Fn>
    Fn Get(const char* name) const {
        return reinterpret_cast<Fn>(dlsym(mHandle, name));
    }
    ModuleView View() const {
        ModuleView view{};
        Get<void (*)(ModuleView*)>("CameraModuleView")(&view);
        return view;
    }

private:
    void* mHandle;
};

TEST(EventBusAcrossModules, SecondModule_SeesTheSameDispatcherIdentifiersCountAndTables) {
    CameraModule module;
    ASSERT_TRUE(module.Loaded()) << dlerror();
    // A baseline, so senders that already exist do not matter. From 0, the module's sender makes 1
    // and ours makes 2.
    const int before = Counter<EventSender>::cnt.load();

    ModuleView view = module.View();
    EXPECT_EQ(view.dispatcher, GetEventDispatcher());
    EXPECT_EQ(view.count, static_cast<const void*>(&Counter<EventSender>::cnt));
    EXPECT_EQ(view.ids[0], GetEventTypeId<MessageEvent>());
    EXPECT_EQ(view.ids[1], GetEventTypeId<AWBMessageEvent>());
    EXPECT_EQ(view.ids[2], GetEventTypeId<DumpMSIMessageEvent>());

    module.Get<void (*)()>("CameraModuleOpenSender")();
    EXPECT_EQ(Counter<EventSender>::cnt.load(), before + 1) << "the module counts into our count";
    const EventSender ours("test");
    // A view is a snapshot, so the count has to be fetched again after ours is built.
    view = module.View();
    EXPECT_EQ(view.liveSenders, before + 2) << "we count into the module's count";
    // On the Itanium C++ ABI the first word of a polymorphic object is its vtable pointer; equal
    // pointers mean both modules use one table.
    EXPECT_EQ(view.senderTable, *reinterpret_cast<const void* const*>(&ours));
}

TEST(EventBusAcrossModules, EventsFlowBothWays_ThroughEachModulesOwnRegistrationAndSenders) {
    CameraModule module;
    ASSERT_TRUE(module.Loaded()) << dlerror();
    ASSERT_TRUE(module.Get<bool (*)()>("CameraModuleRegister")());
    auto ours = std::make_shared<orvel::testing::RecordingReceiver>("test");
    GetEventDispatcher()->AddListener<MessageEvent>(ours);
    EXPECT_EQ(module.View().listeners, 2u);
    EXPECT_EQ(GetEventDispatcher()->GetTotalListenerCount(), 2u);

    const EventVariant toModule = MessageEvent{"from the test"};
    send_message(&toModule);
    char last[64];
    EXPECT_EQ(
        module.Get<int (*)(int, char*, std::size_t)>("CameraModuleWaitFor")(1, last, sizeof last),
        1);
    EXPECT_STREQ(last, "from the test");

    module.Get<void (*)()>("CameraModuleOpenSender")();
    module.Get<void (*)(const char*)>("CameraModuleSend")("from the module");
    // Our receiver already got "from the test", so the module's message is its second delivery.
    ASSERT_TRUE(ours->delivered.WaitFor(2));
    // The module's receiver gets its own copy too; it must be done before the module unloads.
    EXPECT_EQ(module.Get<int (*)(int, char*, std::size_t)>("CameraModuleWaitFor")(2, last,
                                                                                 sizeof last),
              2);
    // Deliveries run on workers and may finish in either order, so the whole list is searched
    // instead of trusting position 1.
    const auto events = ours->Events();
    bool seen = false;
    for (const EventVariant& event : events) {
        seen |= std::get<MessageEvent>(event).message == "from the module";
    }
    EXPECT_TRUE(seen);
}

}  // namespace
