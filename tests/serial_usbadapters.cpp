// Where a download goes when nothing names the port: the first USB serial
// adapter, by its stable name where udev made one; and which Windows
// drivers' ports count as USB adapters.

#include "serial/usbadapters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

class Adapters : public testing::Test {
protected:
    void SetUp() override
    {
        m_dev = fs::temp_directory_path() / ("serial_usbadapters-" + std::to_string(::getpid()));
        fs::remove_all(m_dev);
        fs::create_directories(m_dev);
    }
    void TearDown() override { fs::remove_all(m_dev); }
    // A node in the test's /dev: a link to a character device, as a tty is one.
    void node(const fs::path &name) const
    {
        fs::create_directories((m_dev / name).parent_path());
        fs::create_symlink("/dev/null", m_dev / name);
    }
    std::optional<std::string> first() const { return FirstUsbSerialAdapterIn(m_dev.string()); }
    std::string at(const char *name) const { return (m_dev / name).string(); }

    fs::path m_dev;
};

TEST_F(Adapters, NoneWithoutAdapters)
{
    node("ttyS0");
    EXPECT_EQ(first(), std::nullopt);
}

TEST_F(Adapters, UsbBeforeAcmInTheOrderOfTheirNumbers)
{
    node("ttyACM0");
    node("ttyUSB10");
    node("ttyUSB2");
    EXPECT_EQ(first(), at("ttyUSB2"));
}

TEST_F(Adapters, TheStableNameFirst)
{
    node("ttyUSB0");
    node("serial/by-id/usb-FTDI_FT232R-if00-port0");
    node("serial/by-id/usb-Arduino_Uno-if00");
    EXPECT_EQ(first(), at("serial/by-id/usb-Arduino_Uno-if00"));
}

TEST_F(Adapters, ALinkToNothingIsNoAdapter)
{
    fs::create_directories(m_dev / "serial/by-id");
    fs::create_symlink(m_dev / "gone", m_dev / "serial/by-id/usb-gone");
    fs::create_symlink(m_dev / "gone", m_dev / "ttyUSB0");
    node("ttyACM1");
    EXPECT_EQ(first(), at("ttyACM1"));
}

TEST(UsbSerialDevice, TheUsbDriversPortsOnly)
{
    for (const char *device : {"\\Device\\USBSER000", "\\Device\\VCP0", "\\Device\\Silabser0",
                               "\\Device\\ProlificSerial0", "\\Device\\CH341SER0"})
        EXPECT_TRUE(IsUsbSerialDevice(device)) << device;
    for (const char *device : {"\\Device\\Serial0", "\\Device\\Serial1", ""})
        EXPECT_FALSE(IsUsbSerialDevice(device)) << device;
}
} // namespace
