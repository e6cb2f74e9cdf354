// Fuzzes the rule that makes the name the controller is told from the name
// of the file being sent, against the rule written out plainly: the text
// after the last ':' or '\' among the last 12 characters, else the last 12
// characters, else the whole text. The name is written into a buffer of
// exactly its size, so that a byte written past it shows.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "download/packet.h"
#include "fuzz_support.h"

namespace {

std::string model_name(const std::string& file) {
    size_t length = file.size();
    for (size_t k = 1; k <= 12; ++k) {
        if (k > length) break;
        char c = file[length - k];
        if (c == ':' || c == '\\') return file.substr(length - k + 1);
        if (k == length) return file;
    }
    return length > 12 ? file.substr(length - 12) : file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string file = fuzz::text_of(data, size);
    file = file.substr(0, file.find('\0'));
    auto name = std::make_unique<char[]>(INFO_NAME_SIZE);
    size_t n = info_block_name(file.c_str(), name.get());
    std::string expected = model_name(file);
    fuzz::check(n == expected.size() && name[n] == 0 && std::string(name.get()) == expected,
                "info block name differs from the rule", file);
    return 0;
}
