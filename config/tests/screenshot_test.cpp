// The windows at their real size with a full set of outputs: the layout
// must keep every tile readable, and the pictures are saved for people to
// look at (build/screenshots, or $VANTOR_SCREENSHOT_DIR).
#include "testenv.h"

#include "about.h"
#include "configcore/parserctl.h"
#include "configports/portlist.h"
#include "dataerror.h"
#include "portdialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace vcfg::test {
namespace {

void Save(QWidget& w, const char* name) {
    const QPixmap shot = w.grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QDir(ShotDir()).filePath(name))) << name;
}

class Screens : public ConfigTest {};

TEST_F(Screens, ConnectedWindowWithSixteenOutputs) {
    WritePort(" 1");
    Form1& w = Open();
    w.show();
    ConnectAnswered(w);
    ASSERT_TRUE(w.device().LinkEstablished);
    FireSixteenOutputs();
    QCoreApplication::processEvents();

    // Every tile inside the window, none overlapping another, and each
    // name box wide enough for a typical name.
    const QRect area = w.rect();
    QList<QRect> tiles;
    for (int i = 0; i < 16; ++i) {
        QWidget* tile = w.Picture1[i]->parentWidget();
        const QRect r(tile->mapTo(&w, QPoint(0, 0)), tile->size());
        EXPECT_TRUE(area.contains(r)) << i;
        for (const QRect& other : tiles) EXPECT_FALSE(r.intersects(other)) << i;
        tiles << r;
        const QFontMetrics fm(w.Text1[i]->font());
        EXPECT_GE(w.Text1[i]->width(), fm.horizontalAdvance("Coolant Temperature")) << i;
        EXPECT_GE(w.Text3[i]->width(), fm.horizontalAdvance("-2147483648")) << i;
        EXPECT_EQ(w.Label1[i]->geometry().top(), w.Text3[i]->geometry().top()) << "the value sits beside the label";
    }
    // Row by row from the top left.
    EXPECT_LT(tiles[0].left(), tiles[1].left());
    EXPECT_EQ(tiles[0].top(), tiles[3].top());
    EXPECT_LT(tiles[3].top(), tiles[4].top());
    Save(w, "main-window-offscreen.png");

    w.session().DisconnectedReset(QStringLiteral("Disconnected by Software Timeout"));
    Save(w, "main-window-disconnected-offscreen.png");
}

TEST_F(Screens, Dialogs) {
    WritePort(" 2");
    Form1& w = Open();
    w.show();
    {
        // Two USB adapters stand in for discovery.
        ports::SetSource([] {
            return QList<ports::Found>{
                {"/dev/ttyUSB1", "FT232R USB UART", "FTDI", "A50285BI", 0x0403, 0x6001,
                 "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
                {"/dev/ttyUSB0", "USB-Serial Controller", "Prolific Technology Inc.", "", 0x067b, 0x2303, {}}};
        });
        Dialog d(&w);
        d.show();
        Save(d, "port-dialog.png");
        ports::SetSource({});
    }
    {
        Dialog2 d(&w);
        d.setLabels("Invalid OutputScale Sent:", "1.50", "Retained OutputScale:", "1.25");
        d.show();
        Save(d, "data-error.png");
    }
    {
        frmAbout a(&w);
        a.show();
        Save(a, "about.png");
    }
}

} // namespace
} // namespace vcfg::test
