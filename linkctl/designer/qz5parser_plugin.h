/*
 * Describes a single widget to Qt Designer: the small queries identify and place it, domXml
 * supplies its form markup, and createWidget builds instances. The only state is a flag that
 * initialize sets.
 */
#pragma once
// Qt Designer plugin: offers the QZ5Parser control in the widget box and
// draws it with its design-time look.
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

class QZ5ParserDesignerPlugin : public QObject, public QDesignerCustomWidgetInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QDesignerCustomWidgetInterface")
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    explicit QZ5ParserDesignerPlugin(QObject* parent = nullptr) : QObject(parent) {}

    QString name() const override;
    QString group() const override;
    QString toolTip() const override;
    QString whatsThis() const override;
    QString includeFile() const override;
    QIcon icon() const override;
    // With false, Designer does not accept child widgets dropped into the control.
    bool isContainer() const override { return false; }
    QWidget* createWidget(QWidget* parent) override;
    bool isInitialized() const override { return initialized_; }
    // Ignores the form editor; a repeated call leaves the flag true.
    void initialize(QDesignerFormEditorInterface*) override { initialized_ = true; }
    QString domXml() const override;

private:
    bool initialized_ = false;
};
