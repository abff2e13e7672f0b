// What a hot-plug notice means: whether the port list may have changed, and
// whether it brings back the path a COM name leads to. And the session
// waiting for an unplugged adapter, told by a notice instead of its tick.
#include "configcore/hotplug.h"

#include <gtest/gtest.h>

namespace vcfg::test {
namespace {

using hotplug::Event;

const QString kById = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
const QString kByPath = QStringLiteral("/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0");

TEST(Hotplug, WhatANoticeMeans) {
    struct Row {
        const char* name;
        Event event;
        QString watched;
        bool changesPorts;
        bool bringsBack;
    };
    // clang-format off
    const Row rows[] = {
        {"added, watched by its by-id link",        {"add", "/dev/ttyUSB1", {kByPath, kById}}, kById,          true,  true},
        {"added, watched by its node",              {"add", "/dev/ttyUSB1", {kById}},          "/dev/ttyUSB1", true,  true},
        {"added, watched path written loosely",     {"add", "/dev/ttyUSB1", {kById}},          "/dev/serial//by-id/./usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", true, true},
        {"added, another adapter",                  {"add", "/dev/ttyUSB0", {"/dev/serial/by-id/usb-Prolific-port0"}}, kById, true, false},
        {"added under a new number, no links",      {"add", "/dev/ttyUSB2", {}},               kById,          true,  false},
        {"a link that only begins with the path",   {"add", "/dev/ttyUSB1", {kById + "-x"}},   kById,          true,  false},
        {"removed: the adapter went, not back",     {"remove", "/dev/ttyUSB1", {kById}},       kById,          true,  false},
        {"changed: the same ports",                 {"change", "/dev/ttyUSB1", {kById}},       kById,          false, false},
        {"bound to a driver: the same ports",       {"bind", "/dev/ttyUSB1", {kById}},         kById,          false, false},
        {"added without a node",                    {"add", "", {}},                           kById,          false, false},
        {"nothing is watched",                      {"add", "/dev/ttyUSB1", {kById}},          "",             true,  false},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(hotplug::ChangesPorts(r.event), r.changesPorts);
        EXPECT_EQ(hotplug::BringsBack(r.event, r.watched), r.bringsBack);
    }
}

} // namespace
} // namespace vcfg::test
