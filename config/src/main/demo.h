#pragma once
// Unattended demonstration run, switched on by the environment (the program
// itself takes no options):
//   VANTOR_DEMO=1          connect with Device, Connect, wait for the read of
//                          all sixteen outputs, save screenshots, then exit
//   VANTOR_DEMO_DIR        folder of the screenshots (default ./screenshots)
//   VANTOR_DEMO_TIMEOUT    seconds to wait for the tiles (default 30)
//   VANTOR_DEMO_LINGER     seconds to keep running after the screenshots
//                          (default 0; "forever" keeps the window open)
// Message boxes are answered by themselves and echoed on stderr so the run
// never waits for a person. Exit status 0 when all tiles filled, 1 otherwise.
namespace vcfg {
class Form1;
}

namespace vcfg::demo {
bool Enabled();
// Installs the unattended prompter; call before the main window is made.
void Prepare();
// Starts the scripted run on a shown main window.
void Start(Form1& window);
} // namespace vcfg::demo
