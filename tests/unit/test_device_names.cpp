// The names a Windows path opens a device by, refused by the back end before
// any open: every file the user or a setting names (the log, a script, a
// file to download, tavrel.ini) and the working directory.
#include <gtest/gtest.h>

#include "platform/windows/device_names.h"

namespace {

struct NameCase {
    const char* name;
    bool device;
};

const NameCase CASES[] = {
    {"CON", true},
    {"con", true},
    {"NUL", true},
    {"nul.F4", true},
    {"Nul.txt.bak", true},
    {"PRN", true},
    {"AUX", true},
    {"COM1", true},
    {"com9.log", true},
    {"COM0", true},
    {"LPT1", true},
    {"lpt3.bin", true},
    {"COM1:", true},
    {"CON:", true},
    {"NUL  ", true},
    {"COM\xB9", true}, // superscript 1 in the ANSI code page
    {"LPT\xB2.txt", true},
    {"CONIN$", true},
    {"conout$", true},
    {"c:\\tmp\\COM1", true},
    {"d:nul", true},
    {"dir/aux.log", true},
    {"\\\\.\\COM1", true},
    {"\\\\.\\PhysicalDrive0", true},
    {"\\\\?\\C:\\tmp\\x.log", true},
    {"//./pipe/x", true},
    {"\\\\.\\", true},
    // files and directories
    {"tavrel.F4", false},
    {"COM10", false},
    {"COM", false},
    {"LPTX", false},
    {"CONSOLE.txt", false},
    {"nullify.log", false},
    {"aux1", false},
    {"c:\\COM1dir\\x.log", false},
    {"\\\\server\\share\\x.log", false},
    {"..", false},
    {"", false},
    {"c:", false},
    {"file.txt:CON", false}, // a stream of the file, no device
};

class DeviceNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(DeviceNames, AreToldFromFileNames) {
    EXPECT_EQ(windows_device_name(GetParam().name), GetParam().device) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Names, DeviceNames, ::testing::ValuesIn(CASES));

} // namespace
