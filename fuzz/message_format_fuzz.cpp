// Message texts used as formats: an arbitrary text formatted with a fixed set
// of arguments of every kind (the first byte picks how many are passed).
#include <cstdint>
#include <string>

#include "world/message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    int count = data[0] % 7;
    std::string format(reinterpret_cast<const char*>(data + 1), size - 1);
    const MessageArg args[] = {MessageArg(-7), MessageArg("Marta"), MessageArg(2.5), MessageArg(3),
                               MessageArg(static_cast<const char*>(nullptr)), MessageArg('x')};
    char out[256];
    message_format_args(out, sizeof out, format.c_str(), args, count);
    char tiny[3];
    message_format_args(tiny, sizeof tiny, format.c_str(), args, count);
    return 0;
}
