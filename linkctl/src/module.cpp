// The control module QZ5Parser.so: the four entry points of a self-registering
// component server, and beside them the wire tap's registration.
#include "linkctl/identity.h"
#include "linkctl/wiretap.h"

HOST_IMPLEMENT_MODULE(linkctl::ModuleInfoOf, linkctl::ModuleObjects())

extern "C" __attribute__((visibility("default"))) void QZ5ParserSetWireObserver(QZ5WireObserver observer,
                                                                                void* context) {
    linkctl::SetWireObserver(observer, context);
}

extern "C" __attribute__((visibility("default"))) void QZ5ParserSetSessionWireObserver(QZ5WireObserver observer,
                                                                                       void* context) {
    linkctl::SetSessionWireObserver(observer, context);
}
