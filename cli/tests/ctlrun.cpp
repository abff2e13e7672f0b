#include "ctlrun.h"

#include <QProcess>

namespace vcfg::test {

CtlRun RunCtl(const CtlCall& call) {
    QProcess p;
    p.setProcessEnvironment(call.env);
    if (!call.workingDirectory.isEmpty()) p.setWorkingDirectory(call.workingDirectory);
    if (call.wrapper.isEmpty()) p.start(call.program, call.args);
    else p.start(call.wrapper[0], call.wrapper.mid(1) + QStringList{call.program} + call.args);
    p.write(call.input);
    p.closeWriteChannel();
    CtlRun r;
    if (!p.waitForFinished(call.timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("(timed out)");
        r.timedOut = true;
        return r;
    }
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

std::string Show(const CtlRun& r) { return (r.out + "\n--\n" + r.err).toStdString(); }

} // namespace vcfg::test
