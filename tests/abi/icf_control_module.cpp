// Control for the folding test: three empty, exported, address-taken functions with nothing to
// tell them apart. A linker run with --icf=all merges them; that is what the test must see here
// for its check of liborvel_utils to mean anything.
#include <cstdint>

template <int N>
__attribute__((visibility("default"))) void EmptyTag() {}

extern "C" __attribute__((visibility("default"))) void ProbeEmptyTags(std::uintptr_t out[3]) {
    out[0] = reinterpret_cast<std::uintptr_t>(&EmptyTag<1>);
    out[1] = reinterpret_cast<std::uintptr_t>(&EmptyTag<2>);
    out[2] = reinterpret_cast<std::uintptr_t>(&EmptyTag<3>);
}
