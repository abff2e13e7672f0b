// WriteRecordToChannel through the real device link control onto a real
// pseudo-terminal: the device side of the pty must receive the nineteen
// command lines, byte for byte, in the order of the write.
#include "configcore/parserctl.h"
#include "configdb/frmdatabase.h"
#include "support.h"

#include "host/registry.h"
#include "testing/pty.h"

#include <QByteArray>

#include <memory>

#include <unistd.h>

namespace {

using namespace testsupport;
using vcfg::state;
using vcfg::db::Column;

// The pty takes the place of the serial cable. The control opens the name put in VANTOR_COM1 as
// its port 1, and the test plays the device at the other end, reading with Received and speaking
// with DeviceSays.
class WireTest : public DatabaseTest {
protected:
    // A failed ASSERT leaves SetUp at once, yet gtest still runs TearDown, so TearDown has to cope
    // with a handle_ that was never filled.
    void SetUp() override {
        DatabaseTest::SetUp();
        pty_ = std::make_unique<testing_support::PseudoTerminal>();
        ASSERT_TRUE(pty_->ok());
        // The variable must be set before Connect, because it leads port 1 to this pty. The old
        // value is kept since the environment belongs to the whole process.
        previousCom1_ = qgetenv("VANTOR_COM1");
        qputenv("VANTOR_COM1", QByteArray::fromStdString(pty_->name()));
        std::string error;
        handle_ = host::CreateControl(VANTOR_QZ5PARSER_MODULE, &error);
        ASSERT_TRUE(handle_) << error;
        // The device gets a plain pointer; handle_ stays the owner of the control.
        device.setControl(handle_->control.get());
        using namespace vcfg::qz5;
        ASSERT_TRUE(Call(device, disp::SetSerialPortNumber, {host::Variant(std::int32_t(1))}));
        ASSERT_TRUE(Call(device, disp::Connect));
        ASSERT_TRUE(GetConnected());
    }
    // The order matters: the port is closed while the control still exists, the device drops its
    // plain pointer before handle_ destroys the control, and the pty goes last.
    void TearDown() override {
        if (handle_) vcfg::qz5::Call(device, vcfg::qz5::disp::ClosePort);
        device.setControl(nullptr);
        handle_.reset();
        pty_.reset();
        qputenv("VANTOR_COM1", previousCom1_);
        DatabaseTest::TearDown();
    }
    // A failed Invoke or a result that is not a Bool counts as not connected.
    bool GetConnected() {
        const host::InvokeResult r = handle_->control->Invoke(vcfg::qz5::disp::Connected, host::InvokeKind::Get, {});
        return r.ok() && r.value.type() == host::VarType::Bool && r.value.toBool();
    }
    // What the device side has received, waiting until `lines` lines are in
    // (or two seconds have passed).
    QByteArray Received(int lines, int waitMs = 2000) {
        return QByteArray::fromStdString(pty_->receiveLines(lines, waitMs));
    }
    // A report line from the device, then one parse call as a tick makes it.
    void DeviceSays(const QByteArray& line) {
        ASSERT_TRUE(pty_->send(line.toStdString()));
        // Only one parse call follows, so the line gets 20 ms to cross the pty first.
        usleep(20000);
        vcfg::qz5::Call(device, vcfg::qz5::disp::ParseCommands);
    }

    std::unique_ptr<testing_support::PseudoTerminal> pty_;
    QByteArray previousCom1_;
    std::unique_ptr<host::ControlHandle> handle_;
};

// The expected lines fix the formatting as well as the order: the name " Oil " goes out trimmed,
// the filter " 7E8 " keeps its blanks, the rate 100 becomes 10.000000, and the scales keep their
// text. The second number in each line does not simply count up (0, 11, 3 and so on), so the list
// must not be sorted.
TEST_F(WireTest, NineteenCommandLinesInOrder) {
    MakeTable({Named(" Oil ", {{Column::SourceChannel, 1},
                               {Column::Index, 24},
                               {Column::Length, 16},
                               {Column::StorageType, 1},
                               {Column::OutputScale, "0.25"},
                               {Column::OutputOffset, -2500},
                               {Column::DisplayScale, "1.5"},
                               {Column::DisplayOffset, -40},
                               {Column::UpdateRate, 100},
                               {Column::Options, 3},
                               {Column::OutputType, 2},
                               {Column::Message, "7DF 02 01 0C"},
                               {Column::Filter, " 7E8 "},
                               {Column::Timeout, 500},
                               {Column::DefaultValue, 1000},
                               {Column::OutputMode, 1},
                               {Column::Comments, "tach"}})});
    // The device has reported output 3 as a square-wave output.
    DeviceSays("QZ5 3,13,2\r\n");
    // The reported type 2 equals the record's OutputType, so the write is not turned down as in
    // the next test.
    ASSERT_EQ(vcfg::qz5::GetLong(device, vcfg::qz5::disp::OutputType, 3), 2);

    vcfg::db::WriteRecordToChannel(device, recordLibrary, 3);
    const QByteArray expected = "QZ5 3,0,1\r\n"
                                "QZ5 3,11,Oil\r\n"
                                "QZ5 3,3,24\r\n"
                                "QZ5 3,4,16\r\n"
                                "QZ5 3,5,1\r\n"
                                "QZ5 3,6,0.25\r\n"
                                "QZ5 3,7,-2500\r\n"
                                "QZ5 3,8,1.5\r\n"
                                "QZ5 3,9,-40\r\n"
                                "QZ5 3,10,10.000000\r\n"
                                "QZ5 3,12,3\r\n"
                                "QZ5 3,13,2\r\n"
                                "QZ5 3,1,7DF 02 01 0C\r\n"
                                "QZ5 3,2, 7E8 \r\n"
                                "QZ5 3,17,500\r\n"
                                "QZ5 3,16,1000\r\n"
                                "QZ5 3,14,1\r\n"
                                "QZ5 3,15,3\r\n"
                                "QZ5 3,18,tach\r\n";
    EXPECT_EQ(Received(19).toStdString(), expected.toStdString());
    // Four of the nineteen lines add nothing to this count. The test sends nothing back after the
    // write, so no echo can have lowered it.
    EXPECT_EQ(device.PendingEchoCount(), 15);
}

// The record asks for type 4 while the device reported 2. The refusal must come before the first
// line, not halfway through the record, and the message names the record's type.
TEST_F(WireTest, WrongOutputTypeSendsNoByte) {
    MakeTable({Named("Oil", {{Column::OutputType, 4}})});
    DeviceSays("QZ5 5,13,2\r\n");
    vcfg::db::WriteRecordToChannel(device, recordLibrary, 5);
    EXPECT_EQ(prompts.texts(), QStringList{"Error: Incorrect Output Type for this Channel: 4"});
    // Silence shows only by waiting it out, so a passing run spends this whole time; hence 300 ms
    // instead of the usual 2000.
    EXPECT_TRUE(Received(1, 300).isEmpty());
}

} // namespace
