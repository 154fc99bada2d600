// The one symbol the module kobdir-demo.so shows the program.
#include "kobdir/demo/demo.h"
#include "kobdir/demo/scroller.h"

#include <string>
#include <string_view>

extern "C" __attribute__((visibility("default"))) int
kobdir_demo_show_1(const char* text, std::size_t length, std::int16_t frequency) {
    return demo::SHOWSCREEN(std::string(text, length), frequency) ? 1 : 0;
}

// The loader looks the entry up by this name and calls it through this type.
static_assert(std::string_view(demo::ENTRYNAME) == "kobdir_demo_show_1");
[[maybe_unused]] static constexpr demo::ENTRY_TYP ENTRYCHECK = kobdir_demo_show_1;
