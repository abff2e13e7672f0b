#pragma once
// The object a property page class's factory makes. A host creates a page
// by program identifier or class id, as it creates a control, and learns
// from it what the page needs (its caption and size) before it builds the
// page's window with its own framework; the page's fields then go to the
// controls by property name.
#include "host/dispatch.h"

#include <string>

namespace host {

struct PropertyPageInfo {
    std::u16string caption; // the page's tab caption
    int width = 0;          // the page's size in dialog units of its font
    int height = 0;
};

class PropertyPageObject : public Control {
public:
    // Dispatch numbers of the page's members, all read-only.
    enum DispId : host::DispId { dispidCaption = 1, dispidWidth = 2, dispidHeight = 3 };

    // moduleAnchor: any address inside the page's own module (see Control).
    PropertyPageObject(const void* moduleAnchor, PropertyPageInfo info);

    static const TypeInfo& typeInfoOf();
    const TypeInfo& typeInfo() const override { return typeInfoOf(); }
    const PropertyPageInfo& info() const { return info_; }

private:
    PropertyPageInfo info_;
};

} // namespace host
