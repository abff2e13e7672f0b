// The control module QZ5Parser.so: the four entry points of a self-registering
// component server.
#include "linkctl/identity.h"

HOST_IMPLEMENT_MODULE(linkctl::ModuleInfoOf, linkctl::ModuleObjects())
