// Against vantor-sim: the simulator refuses out-of-range values and echoes
// what it kept. A record written to an output, an edit in the output editor,
// and an output saved as a record and loaded back, with the main window
// driving the real control.
#include "configcore/profile.h"
#include "configdb/frmdatabase.h"
#include "form1.h"
#include "form2.h"
#include "support.h"

#include "host/registry.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <thread>

namespace {

using namespace testsupport;
using vcfg::state;
using vcfg::db::Column;

// Once per engine; the server's library is named in the configuration file
// ([Database] URL=), as a team would set it up.
class SimTest : public DatabaseTest, public ::testing::WithParamInterface<vcfg::db::Engine> {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        savedXdg_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
        UseLibrary(GetParam());
        qunsetenv(vcfg::db::kLibraryVariable);
        if (GetParam() == vcfg::db::Engine::PostgreSQL) {
            ASSERT_TRUE(vcfg::profile::WriteString(vcfg::profile::ConfigFile(),
                                                   QString::fromLatin1(vcfg::db::kLibrarySection),
                                                   QString::fromLatin1(vcfg::db::kLibraryKey), library));
        }
        ASSERT_TRUE(vcfg::profile::WriteString(vcfg::profile::ConfigFile(), QStringLiteral("Communications"),
                                               QStringLiteral("COM Port"), QStringLiteral(" 1")));
        sim_.start(QStringLiteral(VANTOR_SIM_EXE),
                   {QStringLiteral("--reject-out-of-range"), QStringLiteral("--no-live")});
        ASSERT_TRUE(sim_.waitForStarted(5000));
        QByteArray first;
        for (int i = 0; i < 50 && !first.contains('\n'); ++i) {
            sim_.waitForReadyRead(100);
            first += sim_.readAllStandardOutput();
        }
        ASSERT_TRUE(first.startsWith("PTY ")) << first.toStdString();
        savedCom1_ = qgetenv("VANTOR_COM1");
        qputenv("VANTOR_COM1", first.mid(4, first.indexOf('\n') - 4).trimmed());

        device.setControl(nullptr); // the window brings the real control
        window_ = std::make_unique<vcfg::Form1>(
            [](std::string* error) { return host::CreateControl(VANTOR_QZ5PARSER_MODULE, error); });
        window_->Timer1->stop(); // the test makes the ticks
        ASSERT_NE(window_->control(), nullptr);
        window_->mnuConnect_Click();
        ASSERT_TRUE(TickUntil([this] { return window_->device().LinkEstablished; }));
        // The connected switch asked for a full report.
        ASSERT_TRUE(TickUntil([this] { return window_->device().ChannelTable[15].OutputType != 0; }));
        Tick(3);
        prompts.clear();
    }
    void TearDown() override {
        window_.reset();
        sim_.closeWriteChannel();
        sim_.terminate();
        sim_.waitForFinished(3000);
        qputenv("VANTOR_COM1", savedCom1_);
        if (savedXdg_.isNull()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", savedXdg_);
        DatabaseTest::TearDown();
    }
    // Main-timer ticks, 20 ms apart, until pred holds (at most 3 s).
    bool TickUntil(const std::function<bool()>& pred) {
        QElapsedTimer t;
        t.start();
        while (!pred()) {
            if (t.elapsed() > 3000) return false;
            Tick(1);
        }
        return true;
    }
    void Tick(int n) {
        for (int i = 0; i < n; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            window_->Timer1_Timer();
        }
    }
    std::vector<QStringList> DataErrors() const {
        std::vector<QStringList> boxes;
        for (const auto& s : prompts.shown)
            if (s.kind == prompt::ScriptedPrompter::Shown::Dialog && s.objectName == QLatin1String("Dialog2"))
                boxes.push_back(DataErrorLabels(s));
        return boxes;
    }

    QProcess sim_;
    QByteArray savedCom1_, savedXdg_;
    std::unique_ptr<vcfg::Form1> window_;
};

TEST_P(SimTest, AssignEditSaveAndLoadAgainstTheSimulator) {
    const vcfg::ChannelSettings before = window_->device().ChannelTable[0];
    ASSERT_FALSE(before.Name.isEmpty());

    // 1. Assign a record whose bit index the device refuses (0..63).
    MakeTable({Named("Wide Index", {{Column::SourceChannel, 1},
                                    {Column::Index, 99},
                                    {Column::Length, 16},
                                    {Column::StorageType, 1},
                                    {Column::OutputScale, "0.25"},
                                    {Column::DisplayScale, "0.25"},
                                    {Column::UpdateRate, 100},
                                    {Column::OutputType, before.OutputType},
                                    {Column::Message, "7DF 02 01 0C"},
                                    {Column::Filter, "7E8 04 41 0C"},
                                    {Column::Timeout, 250},
                                    {Column::OutputMode, 1},
                                    {Column::Comments, "assigned"}})},
              library);
    vcfg::db::frmDataBase& db = vcfg::db::LoadDataBase(window_->library());
    db.setDevice(&window_->device()); // as Database, View... shows it
    prompts.answerInput(QStringLiteral("1"));
    db.Command1->click();
    ASSERT_EQ(window_->device().PendingEchoCount(), 15);
    ASSERT_TRUE(TickUntil([this] { return window_->device().PendingEchoCount() == 0; }));
    Tick(3);
    ASSERT_EQ(DataErrors().size(), 1u) << prompts.texts().join(" | ").toStdString();
    EXPECT_EQ(DataErrors()[0],
              (QStringList{"Invalid Index Sent:", "99", "Retained Index:", QString::number(before.Index)}));
    EXPECT_EQ(window_->device().ChannelTable[0].Comments, QStringLiteral("assigned"));
    EXPECT_EQ(window_->Text2[0]->text(), QStringLiteral("assigned"));

    // 2. Edit the output: an offset beyond ten volts is refused by the device.
    prompts.clear();
    window_->device().SelectedChannel = 0;
    {
        vcfg::Form2 editor(window_->device(), window_->library(), window_.get());
        editor.Text1->setText(QStringLiteral("Edited Speed"));
        editor.Text4->setText(QStringLiteral("99999999"));
        editor.Text5->setText(QStringLiteral("50"));
        editor.Command1_Click();
        EXPECT_TRUE(DataErrors().empty());
        ASSERT_TRUE(
            TickUntil([this] { return window_->device().ChannelTable[0].Name == QLatin1String("Edited Speed"); }));
        Tick(3);
        editor.Timer1_Timer();
        ASSERT_EQ(DataErrors().size(), 1u) << prompts.texts().join(" | ").toStdString();
        EXPECT_EQ(DataErrors()[0], (QStringList{"Invalid OutputOffset Sent:", "99999999",
                                                "Retained OutputOffset:", QString::number(before.OutputOffset)}));
        EXPECT_EQ(window_->device().ChannelTable[0].UpdateRate, 50);
        EXPECT_EQ(editor.Text5->text(), QStringLiteral("50"));

        // 3. Save the output as a record.
        prompts.clear();
        editor.Command2_Click();
        EXPECT_EQ(prompts.texts(), QStringList{"The Record Has Been Saved Successfully"});
        editor.Unload();
    }
    ASSERT_EQ(TableNames(library), (std::vector<QString>{"Wide Index", "Edited Speed"}));
    EXPECT_EQ(ReadTable(library).back()[Column::UpdateRate].toInt(), 50);
    Tick(1); // the main timer rebuilds the record list
    EXPECT_EQ(window_->library().RecordNames().mid(0, 2), (QStringList{"Wide Index", "Edited Speed"}));

    // 4. Load it back into output 1 after changing the output by hand: the
    // device takes every value and the editor shows the record's settings.
    prompts.clear();
    {
        vcfg::Form2 editor(window_->device(), window_->library(), window_.get());
        editor.Text1->setText(QStringLiteral("Changed"));
        editor.Text5->setText(QStringLiteral("200"));
        editor.Command1_Click();
        ASSERT_TRUE(TickUntil([this] { return window_->device().ChannelTable[0].UpdateRate == 200; }));
        editor.Timer1_Timer();
        editor.Combo1_Click(1);
        editor.Command3_Click();
        ASSERT_TRUE(TickUntil([this] { return window_->device().PendingEchoCount() == 0; }));
        Tick(3);
        editor.Timer1_Timer();
        EXPECT_TRUE(DataErrors().empty()) << prompts.texts().join(" | ").toStdString();
        EXPECT_EQ(editor.Text1->text(), QStringLiteral("Edited Speed"));
        EXPECT_EQ(editor.Text5->text(), QStringLiteral("50"));
        EXPECT_EQ(editor.focusWidget(), editor.Command4);
    }
}

// Modify Output with a refused scale: the user leaves the box open while the
// main timer reads the device's echoes and the editor's timer falls due. The
// offset and period still go as typed, the device keeps them, the check
// afterwards finds nothing, and a save stores the scale the device reported.
TEST_P(SimTest, ModifyOutputWithABoxOpenSendsWhatWasTyped) {
    MakeTable({Named("Other")}, library);
    const vcfg::ChannelSettings before = window_->device().ChannelTable[0];
    ASSERT_NE(before.OutputOffset, 25);
    window_->device().SelectedChannel = 0;
    vcfg::Form2 editor(window_->device(), window_->library(), window_.get());
    editor.Timer1_Timer();
    editor.Text1->setText(QStringLiteral("Boxed"));
    editor.Text3->setText(QStringLiteral("abc"));
    editor.Text4->setText(QStringLiteral("25"));
    editor.Text5->setText(QStringLiteral("250"));
    prompts.answerDialog([&](QDialog&) {
        Tick(10); // a second of the main timer: the echoes come in
        editor.Timer1_Timer();
        EXPECT_EQ(editor.Text4->text(), QStringLiteral("25")) << "refilled while the box was open";
        return int(QDialog::Accepted);
    });
    editor.Command1_Click();
    ASSERT_TRUE(TickUntil([this] {
        const vcfg::ChannelSettings& c = window_->device().ChannelTable[0];
        return c.OutputOffset == 25 && c.UpdateRate == 250 && c.Name == QLatin1String("Boxed");
    })) << window_->device().ChannelTable[0].OutputOffset
        << " " << window_->device().ChannelTable[0].UpdateRate;
    editor.Timer1_Timer();
    ASSERT_EQ(DataErrors().size(), 1u) << prompts.texts().join(" | ").toStdString();
    EXPECT_EQ(DataErrors()[0],
              (QStringList{"Invalid OutputScale:", "abc", "OutputScale Must Be Numeric", "Invalid Entry Ignored"}));
    EXPECT_EQ(window_->device().ChannelTable[0].OutputScale, before.OutputScale);
    EXPECT_EQ(editor.Text3->text(), before.OutputScale);

    prompts.clear();
    editor.Command2_Click();
    ASSERT_EQ(prompts.texts(), QStringList{"The Record Has Been Saved Successfully"});
    const Record saved = ReadTable(library).back();
    EXPECT_EQ(saved[Column::Name].toString(), QStringLiteral("Boxed"));
    EXPECT_EQ(saved[Column::OutputScale].toString(), before.OutputScale);
    EXPECT_EQ(saved[Column::OutputOffset].toInt(), 25);
    EXPECT_EQ(saved[Column::UpdateRate].toInt(), 250);
    editor.Unload();
}

INSTANTIATE_TEST_SUITE_P(Engines, SimTest, kEngines, [](const auto& i) { return EngineName(i); });

} // namespace
