#pragma once
// File, New Settings File: which record of the parameter library each of the
// sixteen outputs is made from (or none: the output is not in the file).
#include <QDialog>
#include <QStringList>

#include <array>

class QComboBox;

namespace vcfg {

class NewFileDialog : public QDialog {
    Q_OBJECT
public:
    // recordNames: the library's records, in its order.
    explicit NewFileDialog(const QStringList& recordNames, QWidget* parent = nullptr);

    static constexpr int kOutputs = 16;
    // The record chosen for output (1..16); empty: none.
    QString recordFor(int output) const;
    void choose(int output, const QString& recordName);

private:
    std::array<QComboBox*, kOutputs> choices_{};
};

} // namespace vcfg
