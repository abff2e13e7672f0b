// A settings file open in the main window without a device: its outputs in
// the tiles, the editor and Assign changing the file (on disk only on
// Save), a patch's missing settings, what a device would refuse, and the
// question before unsaved changes are lost.
#include "testenv.h"

#include "configcore/journal.h"
#include "configcore/settingsfile.h"
#include "configdb/frmdatabase.h"
#include "configdb/pidtable.h"
#include "configdb/recordset.h"
#include "form2.h"
#include "liveview.h"
#include "newfiledialog.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vcfg::test {
namespace {

namespace code = linkctl::protocol::code;

constexpr char kUnit7[] = "# prepared at the desk\n"
                          "[Output 3]\n"
                          "Name = \"Engine Speed\"\n"
                          "Comments = \"rpm\"\n"
                          "OutputScale = \"0.25\"\n"
                          "OutputOffset = 0\n"
                          "UpdateRate = 0.3\n"
                          "OutputType = 2\n"
                          "[Output 5]\n"
                          "Name = \"Oil\"\n";

class FileEditing : public ConfigTest {
protected:
    void SetUp() override {
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        WritePort(" 1");
    }
    void TearDown() override {
        window.reset();
        db::UnloadDataBase();
        QDir::setCurrent(previous);
    }
    QString Write(const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return f.fileName();
    }
    QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    settings::DeviceSettings Load(const QString& path) {
        const settings::ParseResult r = settings::LoadFile(path);
        EXPECT_TRUE(r.ok()) << (r.ok() ? std::string() : r.error->toString().toStdString());
        return r.settings;
    }
    QString Status() { return window->findChild<QLabel*>(QStringLiteral("ConnectedLabel"))->text(); }
    // The editor of output (1..16), its boxes filled by `fill`, Modify Output pressed.
    void Modify(int output, const std::function<void(Form2&)>& fill) {
        prompts->answerDialog([&](QDialog& d) {
            auto& f = static_cast<Form2&>(d);
            fill(f);
            f.Command1->click();
            return int(QDialog::Rejected);
        });
        window->Picture1_Click(output - 1);
    }
    // A record of the library in the test's folder (vantor.db, made when missing).
    void AddRecord(const QString& name, const QString& message, const QString& type) {
        if (!QFile::exists(QStringLiteral("vantor.db"))) {
            ASSERT_TRUE(db::CreateDatabase(QStringLiteral("vantor.db")));
        }
        db::RecordSet r;
        ASSERT_TRUE(r.open(QStringLiteral("vantor.db")));
        ASSERT_TRUE(r.addNew());
        r.setField(db::Column::Name, name);
        r.setField(db::Column::Message, message);
        r.setField(db::Column::OutputScale, QStringLiteral("0.5"));
        r.setField(db::Column::UpdateRate, QStringLiteral("500"));
        r.setField(db::Column::OutputType, type);
        ASSERT_TRUE(r.update());
    }
    QString previous;
};

TEST_F(FileEditing, OpenEditAssignSaveAndReopenEqual) {
    AddRecord(QStringLiteral("Coolant"), QStringLiteral("7DF 02 01 05"), QStringLiteral("4"));
    const QString path = Write("unit7.txt", kUnit7);
    Form1& w = Open();
    ASSERT_TRUE(w.OpenSettingsFile(path));
    EXPECT_TRUE(w.windowTitle().startsWith(QStringLiteral("unit7.txt"))) << w.windowTitle().toStdString();
    EXPECT_EQ(Status(), QStringLiteral("Editing unit7.txt \u2014 no device"));
    EXPECT_EQ(w.Text1[2]->text(), QStringLiteral("Engine Speed"));
    EXPECT_EQ(w.Text2[2]->text(), QStringLiteral("rpm"));
    EXPECT_EQ(w.Picture1[2]->property("PictureFile").toString(), QStringLiteral("Squarewave.ico"));
    EXPECT_NE(&w.shownDevice(), &w.device()) << "the file's outputs are not the link's";

    // The editor's Modify Output: the same entry checks, into the file's
    // output; the file on disk changes only on Save.
    Modify(3, [](Form2& f) {
        EXPECT_EQ(f.Text1->text(), QStringLiteral("Engine Speed"));
        EXPECT_EQ(f.Text5->text(), QStringLiteral("3333")); // 0.3 updates a second
        f.Text1->setText(QStringLiteral("  RPM  "));
        f.Text4->setText(QStringLiteral("25"));
        f.Text3->setText(QStringLiteral("abc")); // refused, as for a device
    });
    EXPECT_EQ(w.Text1[2]->text(), QStringLiteral("RPM"));
    EXPECT_EQ(ErrorBoxCount(), 1);
    EXPECT_TRUE(ErrorBox(0).contains(QStringLiteral("OutputScale Must Be Numeric")))
        << ErrorBox(0).join('|').toStdString();
    EXPECT_TRUE(w.document()->dirty());
    EXPECT_TRUE(w.isWindowModified());
    EXPECT_EQ(Read(path), QByteArray(kUnit7));
    EXPECT_TRUE(fake->puts().empty()) << "nothing goes to a device";

    // Assign from the library writes the record into the file's output 9.
    prompts->answerInput(QStringLiteral("9"));
    w.mnuView_Click();
    db::frmDataBase* table = db::LoadedDataBase();
    ASSERT_NE(table, nullptr);
    table->Command1->click();
    EXPECT_EQ(w.Text1[8]->text(), QStringLiteral("Coolant"));
    EXPECT_EQ(w.Picture1[8]->property("PictureFile").toString(), QStringLiteral("Sinewave.ico"));
    EXPECT_TRUE(fake->puts().empty());
    table->Unload();

    ASSERT_TRUE(w.SaveSettingsFile());
    EXPECT_FALSE(w.isWindowModified());
    const settings::DeviceSettings saved = Load(path);
    const auto value = [&](int output, int c) {
        return saved.outputs.at(output).values[settings::PositionOf(*FieldOfCode(c))];
    };
    EXPECT_EQ(value(3, code::Name), settings::Value(QStringLiteral("RPM")));
    EXPECT_EQ(value(3, code::OutputOffset), settings::Value(std::int32_t(25)));
    EXPECT_EQ(value(3, code::OutputScale), settings::Value(QStringLiteral("0.25")));
    // The period shown and left as it was keeps the file's exact rate.
    EXPECT_EQ(value(3, code::UpdateRate), settings::Value(0.3f));
    EXPECT_EQ(value(9, code::Name), settings::Value(QStringLiteral("Coolant")));
    EXPECT_EQ(value(9, code::Message), settings::Value(QStringLiteral("7DF 02 01 05")));
    EXPECT_EQ(value(9, code::UpdateRate), settings::Value(2.0f));
    EXPECT_EQ(value(9, code::OutputType), settings::Value(std::int32_t(4)));
    // Output 5 was a patch of one setting and stays one.
    EXPECT_EQ(saved.outputs.at(5), Load(Write("five.txt", "[Output 5]\nName = \"Oil\"\n")).outputs.at(5));

    // Save As, then opened again: the same settings.
    const QString copy = dir.filePath(QStringLiteral("unit7-copy.vantor"));
    ASSERT_TRUE(w.SaveSettingsFileAs(copy));
    EXPECT_EQ(Status(), QStringLiteral("Editing unit7-copy.vantor \u2014 no device"));
    ASSERT_TRUE(w.OpenSettingsFile(path));
    EXPECT_EQ(w.document()->settings(), Load(copy));
    EXPECT_EQ(w.Text1[8]->text(), QStringLiteral("Coolant"));
}

// The settings a patch does not name show as such; an editor left as it
// opened adds none of them.
TEST_F(FileEditing, APatchShowsTheRestAsNotInTheFile) {
    const QString path = Write("patch.txt", "[Output 3]\nOutputOffset = 25\n");
    Form1& w = Open();
    ASSERT_TRUE(w.OpenSettingsFile(path));
    EXPECT_EQ(w.Text1[2]->text(), QStringLiteral("not in the file"));
    EXPECT_TRUE(w.Text1[2]->font().italic());
    EXPECT_EQ(w.Text1[0]->text(), QStringLiteral("not in the file"));
    EXPECT_TRUE(w.Text3[2]->toolTip().startsWith(QStringLiteral("Not in the file: SourceChannel, Name,")))
        << w.Text3[2]->toolTip().toStdString();
    EXPECT_FALSE(w.Text3[2]->toolTip().contains(QStringLiteral("OutputOffset")));
    EXPECT_EQ(w.Text3[0]->toolTip(), QStringLiteral("Output 1 is not in the file"));
    Modify(3, [](Form2& f) {
        EXPECT_EQ(f.Text4->text(), QStringLiteral("25"));
        for (QLineEdit* box : {f.Text1, f.Text2, f.Text3, f.Text5}) {
            EXPECT_TRUE(box->text().isEmpty()) << box->objectName().toStdString();
            EXPECT_EQ(box->placeholderText(), QStringLiteral("not in the file"));
        }
        EXPECT_TRUE(f.Text4->placeholderText().isEmpty());
    });
    EXPECT_EQ(ErrorBoxCount(), 0) << "the empty boxes of settings not in the file are no entries";
    EXPECT_FALSE(w.document()->dirty());
    // A value typed into such a box goes into the file, also one that equals
    // the empty table's (a period of 0).
    Modify(3, [](Form2& f) {
        f.Text2->setText(QStringLiteral("spare"));
        f.Text5->setText(QStringLiteral("0"));
    });
    ASSERT_TRUE(w.SaveSettingsFile());
    EXPECT_EQ(Load(path),
              Load(Write("want.txt", "[Output 3]\nOutputOffset = 25\nComments = \"spare\"\nUpdateRate = 0\n")));
}

// What a device would refuse is flagged on the tile before anything is written.
TEST_F(FileEditing, WhatADeviceWouldRefuseIsFlagged) {
    const QString path = Write("unit7.txt", kUnit7);
    Form1& w = Open();
    ASSERT_TRUE(w.OpenSettingsFile(path));
    EXPECT_TRUE(w.Text3[2]->text().isEmpty());
    // The link carries Windows-1252 only.
    Modify(3, [](Form2& f) { f.Text1->setText(QStringLiteral("\u0394p Filter")); });
    EXPECT_TRUE(w.Text3[2]->text().contains(QStringLiteral("refused")));
    EXPECT_TRUE(w.Text3[2]->toolTip().contains(QStringLiteral("Name: the character U+0394 is not in Windows-1252")))
        << w.Text3[2]->toolTip().toStdString();
    EXPECT_TRUE(w.Text3[4]->text().isEmpty());
}

// A link that ends greys the device's tiles; a file's stay usable, also
// when the file is opened after a connection ended.
TEST_F(FileEditing, AFilesTilesDoNotDependOnTheLink) {
    const QString path = Write("unit7.txt", kUnit7);
    Form1& w = Open();
    w.show();
    ConnectAnswered(w);
    FireSixteenOutputs();
    emit w.device().linkChanged(false);
    auto* tile = w.findChild<QFrame*>(QStringLiteral("Tile3"));
    ASSERT_NE(tile, nullptr);
    EXPECT_FALSE(tile->isEnabled());
    ASSERT_TRUE(w.OpenSettingsFile(path));
    EXPECT_TRUE(tile->isEnabled());
    EXPECT_EQ(w.Text1[2]->text(), QStringLiteral("Engine Speed"));
    emit w.device().linkChanged(false);
    EXPECT_TRUE(tile->isEnabled());
    EXPECT_EQ(w.Text1[2]->text(), QStringLiteral("Engine Speed"));
    EXPECT_TRUE(w.Trend[2]->note().isEmpty()) << w.Trend[2]->note().toStdString();
}

TEST_F(FileEditing, ClosingWithChangesAsksToSave) {
    const QString path = Write("unit7.txt", kUnit7);
    Form1& w = Open();
    w.show();
    ASSERT_TRUE(w.OpenSettingsFile(path));
    Modify(5, [](Form2& f) { f.Text1->setText(QStringLiteral("Oil Pressure")); });
    prompts->clear();

    // Cancel: the window stays, the file as it was.
    prompts->answer(prompt::Answer::Cancel);
    EXPECT_FALSE(w.close());
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown[0].text, QStringLiteral("Save the changes to unit7.txt before closing it?"));
    EXPECT_EQ(prompts->shown[0].buttons, prompt::Buttons::YesNoCancel);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Read(path), QByteArray(kUnit7));

    // File, Exit asks too; Cancel stays.
    prompts->answer(prompt::Answer::Cancel);
    w.findChild<QAction*>(QStringLiteral("mnuExit"))->trigger();
    EXPECT_FALSE(w.exitRequested());
    EXPECT_EQ(prompts->shown.size(), 2);

    // Another file: No drops the changes.
    prompts->answer(prompt::Answer::No);
    const QString other = Write("other.txt", "[Output 1]\nName = \"A\"\n");
    ASSERT_TRUE(w.OpenSettingsFile(other));
    EXPECT_EQ(Read(path), QByteArray(kUnit7));
    EXPECT_EQ(w.Text1[0]->text(), QStringLiteral("A"));

    // Yes saves, then closes.
    Modify(1, [](Form2& f) { f.Text1->setText(QStringLiteral("B")); });
    prompts->answer(prompt::Answer::Yes);
    EXPECT_TRUE(w.close());
    EXPECT_EQ(Load(other).outputs.at(1).values[settings::PositionOf(*FieldOfCode(code::Name))],
              settings::Value(QStringLiteral("B")));
}

// File, New Settings File: outputs made from records, the others left out.
TEST_F(FileEditing, ANewFileIsMadeFromTheLibrary) {
    AddRecord(QStringLiteral("Coolant"), QStringLiteral(" 7DF 02 01 05 "), QStringLiteral("4"));
    AddRecord(QStringLiteral("Oil"), QStringLiteral("7DF 02 01 5C"), QStringLiteral("8"));
    NewFileDialog dialog({QStringLiteral("Coolant"), QStringLiteral("Oil")});
    dialog.choose(1, QStringLiteral("coolant")); // as the library finds names, letter case aside
    dialog.choose(3, QStringLiteral("Oil"));
    std::array<QString, Form1::kTiles> records;
    for (int output = 1; output <= Form1::kTiles; ++output) records[output - 1] = dialog.recordFor(output);
    EXPECT_EQ(records[0], QStringLiteral("Coolant"));
    EXPECT_TRUE(records[1].isEmpty());

    Form1& w = Open();
    const QString path = dir.filePath(QStringLiteral("new.txt"));
    ASSERT_TRUE(w.NewSettingsFile(records, path)) << prompts->texts().join("; ").toStdString();
    ASSERT_NE(w.document(), nullptr);
    EXPECT_EQ(w.document()->path(), path);
    EXPECT_FALSE(w.document()->dirty());
    const settings::DeviceSettings saved = Load(path);
    EXPECT_EQ(saved.outputs.size(), 2u);
    const auto value = [&](int output, int c) {
        return saved.outputs.at(output).values[settings::PositionOf(*FieldOfCode(c))];
    };
    // As a whole-record write sends them: the message without its blanks,
    // the period as a rate.
    EXPECT_EQ(value(1, code::Message), settings::Value(QStringLiteral("7DF 02 01 05")));
    EXPECT_EQ(value(1, code::UpdateRate), settings::Value(2.0f));
    EXPECT_EQ(value(3, code::Name), settings::Value(QStringLiteral("Oil")));
    EXPECT_EQ(value(3, code::OutputType), settings::Value(std::int32_t(8)));
    EXPECT_EQ(w.Text1[1]->text(), QStringLiteral("not in the file"));

    // A record the library does not hold: nothing is made.
    records[5] = QStringLiteral("Boost");
    const QString other = dir.filePath(QStringLiteral("other.txt"));
    EXPECT_FALSE(w.NewSettingsFile(records, other));
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_EQ(prompts->texts().constLast(),
              QStringLiteral("The new settings file was not made: the library has no record named Boost"));
}

// The change journal records what goes to a device: a file's edit and
// Assign go on without it, with no question about it.
TEST_F(FileEditing, AnUnwritableJournalDoesNotStopAFilesEdit) {
    const QString folder = dir.filePath(QStringLiteral("journal-is-a-file"));
    Write("journal-is-a-file", "");
    journal::Enable(folder + QStringLiteral("/journal.log"));
    ASSERT_TRUE(db::CreateDatabase(QStringLiteral("vantor.db")));
    const QString path = Write("unit7.txt", kUnit7);
    Form1& w = Open();
    ASSERT_TRUE(w.OpenSettingsFile(path));
    Modify(3, [](Form2& f) { f.Text4->setText(QStringLiteral("25")); });
    journal::Enable(QString());
    EXPECT_TRUE(prompts->shown.size() == 1 && prompts->shown[0].objectName == QLatin1String("Form2"))
        << prompts->texts().join("; ").toStdString();
    EXPECT_EQ(w.document()->value(3, *FieldOfCode(code::OutputOffset)), settings::Value(std::int32_t(25)));
}

TEST_F(FileEditing, ADamagedFileShowsTheReadersErrorAndOpensNothing) {
    const QString bad = Write("bad.txt", "[Output 3]\nNmae = \"x\"\n");
    Form1& w = Open();
    EXPECT_FALSE(w.OpenSettingsFile(bad));
    EXPECT_EQ(w.document(), nullptr);
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown[0].text, bad + ":2: unknown key \"Nmae\" in [Output 3]; did you mean Name?");
    EXPECT_FALSE(w.Text1[2]->isVisible());
}

} // namespace
} // namespace vcfg::test
