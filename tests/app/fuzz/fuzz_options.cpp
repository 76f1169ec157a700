// libFuzzer entry point for the options reader: any file leaves a complete options record.
#include "app/ApplicationOptions.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader takes a file name, so each input is written to this process's own file.
    static const std::string path = "/tmp/kelvane-fuzz-options-" + std::to_string(getpid()) + ".xml";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    ApplicationOptions options;
    ReadApplicationOptions(options, std::wstring(path.begin(), path.end()));
    volatile int sink = options.width + options.height + options.renderer + (options.debugUI ? 1 : 0);
    (void)sink;
    return 0;
}
