#pragma once
// The configurator's application style: the platform's own style, but for the
// menu bar's extension button, whose icon it reads from the same pictures as
// PNG by name. The base style's own way reads them with the format guessed,
// which loads and asks every image-format plugin first (about 0.4 MB and a
// few milliseconds of the start, before the window is painted).
#include <QProxyStyle>

namespace vcfg {

class AppStyle : public QProxyStyle {
public:
    // Takes `base` (the application's style when null).
    explicit AppStyle(QStyle* base = nullptr);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    // Installs it over the application's style; call before the first window.
    static void Install();
};

} // namespace vcfg
