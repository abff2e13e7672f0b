#pragma once
// The data control Data1: a strip with first / previous / next / last
// buttons around a caption, which binds text boxes to the columns of a
// record set it is given (a RecordLibrary's). It forwards the record set's
// events under its own name so a window handles them as the control's
// events.
#include "configdb/recordset.h"

#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;

namespace vcfg::db {

class DataControl : public QWidget {
    Q_OBJECT
public:
    explicit DataControl(QWidget* parent = nullptr);

    // The record set to browse and bind to, not owned; given once, before
    // any box is bound.
    void setRecordSet(RecordSet& records);
    RecordSet& recordset() { return *records_; }
    const RecordSet& recordset() const { return *records_; }

    // Binds a text box to a column: it shows the current record's field, and
    // what is typed into it (or set from code) becomes the field's new text.
    // A second box bound to a column already bound only shows it.
    void bind(QLineEdit* box, Column column);

    QString caption() const;
    void setCaption(const QString& text);

    // The engine's own message of the error being reported (a server's
    // reason), valid while the Error signal is handled.
    QString engineText() const { return engineText_; }

    QToolButton* firstButton() const { return first_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* lastButton() const { return last_; }

signals:
    void Reposition();
    void Validate(int action);
    // A handler that clears *showEngineMessage suppresses the engine's own
    // message box.
    void Error(int engineError, bool* showEngineMessage);

private:
    struct Binding {
        QLineEdit* box;
        Column column;
        bool writes;
    };
    void showRecord();
    void onError(int engineError, const QString& engineText);
    void step(int direction);

    RecordSet* records_ = nullptr;
    std::vector<Binding> bindings_;
    bool showing_ = false;
    QString engineText_;
    QLabel* caption_;
    QToolButton* first_;
    QToolButton* previous_;
    QToolButton* next_;
    QToolButton* last_;
};

} // namespace vcfg::db
