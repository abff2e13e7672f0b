#pragma once
// Tools, Provision…: a profile onto unit after unit on the ports ticked.
// The engine is vantorctl provision --progress=json, so the window and the
// command behave the same; the window shows its events: a row per port
// (state, units, last verdict in colour and text) and a log.
#include <QJsonObject>
#include <QProcess>
#include <QWidget>

#include <map>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace vcfg {

class ProvisionWindow : public QWidget {
    Q_OBJECT
public:
    explicit ProvisionWindow(QWidget* parent = nullptr);
    ~ProvisionWindow() override;

    // vantorctl beside this program, unless another is given.
    void setEngine(const QString& program) { engine_ = program; }
    // Lists the machine's ports again, keeping what was ticked.
    void refreshPorts();
    // The engine's arguments for what the window holds now; empty, with
    // why, when it cannot start (no profile, no port ticked).
    QStringList engineArguments(QString* why) const;
    bool running() const { return process_.state() != QProcess::NotRunning; }

    // Column of the port table.
    enum Column { PortColumn, StateColumn, UnitsColumn, VerdictColumn };

public slots:
    void start();
    // Interrupts the engine, which reports the unit it was in.
    void stop();

signals:
    // The engine ended; its exit code (0: every unit passed).
    void finished(int exitCode);

private:
    void takeEvent(const QJsonObject& event);
    void log(const QString& line);
    int rowOf(const QString& port);
    void showVerdict(int row, const QString& verdict);
    void updateButtons();

    QString engine_;
    QProcess process_;
    QRadioButton* fileChoice_ = nullptr;
    QRadioButton* recordsChoice_ = nullptr;
    QLineEdit* profile_ = nullptr;
    QLineEdit* records_ = nullptr;
    QLineEdit* reason_ = nullptr;
    QCheckBox* save_ = nullptr;
    QCheckBox* loop_ = nullptr;
    QListWidget* ports_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    std::map<QString, int> rows_;
};

} // namespace vcfg
